// The window's layout state: reading it from the store file once at the
// start, the one setter that writes it back, and showing, hiding and sizing
// the two side panes.
import { app } from './state.svelte';
import { persistUI } from './persist.svelte';
import { NAV_DEFAULT, NAV_MIN, RIGHT_DEFAULT, RIGHT_MIN, clampPane, drawnPanes, paneCeiling } from './panes';
import { readStoredUI, UI, type UIFields, type UIName } from './ui-table';

export { NAV_MIN, NAV_MAX, RIGHT_MIN, RIGHT_MAX, NAV_DEFAULT, RIGHT_DEFAULT, CENTER_MIN } from './panes';

// Takes the stored "ui" keys into the window's fields (at the start).
export function readUI(): void {
  const fields = readStoredUI(app.ui);
  const target = app as unknown as Record<string, unknown>;
  for (const name of Object.keys(UI) as UIName[]) target[name] = fields[name];
  reclampPanes();
}

// Sets layout fields; those with a stored key are written to "ui" in one write.
export async function setUI(values: Partial<UIFields>): Promise<void> {
  const target = app as unknown as Record<string, unknown>;
  let stored = false;
  for (const [name, value] of Object.entries(values) as [UIName, unknown][]) {
    target[name] = value;
    const key = UI[name].key;
    if (key === null) continue;
    app.ui[key] = Array.isArray(value) ? [...value] : value;
    stored = true;
  }
  if (stored) await persistUI();
}

function windowWidth(): number {
  return typeof window === 'undefined' ? 1280 : window.innerWidth;
}

// `navWidth` and `rightWidth` are what the user chose and what is stored;
// the window narrows only what is drawn (`navDrawn`, `rightDrawn`).
function layout(nav: number, right: number) {
  return {
    windowWidth: windowWidth(),
    navWidth: nav,
    navVisible: app.navVisible,
    rightWidth: right,
    rightVisible: app.rightVisible,
  };
}

// A drag or a key step: the width reached, within what the window leaves
// beside the other pane as drawn, is the new choice.
export function setNavWidth(px: number): void {
  app.navWidth = app.navDrawn = clampPane(px, NAV_MIN, paneCeiling('nav', layout(app.navDrawn, app.rightDrawn)));
}

export function setRightWidth(px: number): void {
  app.rightWidth = app.rightDrawn = clampPane(
    px,
    RIGHT_MIN,
    paneCeiling('right', layout(app.navDrawn, app.rightDrawn)),
  );
}

// The drawn widths for the window's size, from the chosen ones.
export function reclampPanes(): void {
  const drawn = drawnPanes(layout(app.navWidth, app.rightWidth));
  app.navDrawn = drawn.nav;
  app.rightDrawn = drawn.right;
}

export async function persistPanes(): Promise<void> {
  await setUI({
    navWidth: app.navWidth,
    rightWidth: app.rightWidth,
    navVisible: app.navVisible,
    rightVisible: app.rightVisible,
  });
}

export async function toggleNav(on?: boolean): Promise<void> {
  app.navVisible = on ?? !app.navVisible;
  await persistPanes();
}

export async function toggleRight(on?: boolean): Promise<void> {
  app.rightVisible = on ?? !app.rightVisible;
  await persistPanes();
}

export async function resetNavWidth(): Promise<void> {
  app.navWidth = app.navDrawn = NAV_DEFAULT;
  await persistPanes();
}

export async function resetRightWidth(): Promise<void> {
  app.rightWidth = app.rightDrawn = RIGHT_DEFAULT;
  await persistPanes();
}

let focusRestore: { nav: boolean; right: boolean } | null = null;

export function isFocusMode(): boolean {
  return !app.navVisible && !app.rightVisible;
}

export async function toggleFocusMode(): Promise<void> {
  if (isFocusMode() && focusRestore) {
    app.navVisible = focusRestore.nav;
    app.rightVisible = focusRestore.right;
    focusRestore = null;
  } else {
    focusRestore = { nav: app.navVisible, right: app.rightVisible };
    app.navVisible = false;
    app.rightVisible = false;
  }
  await persistPanes();
}

export function resetFocusMemoryForTests(): void {
  focusRestore = null;
}
