// The window's layout state: reading it from the store file once at the
// start, the one setter that writes it back, and showing, hiding and sizing
// the two side panes.
import { app } from './state.svelte';
import { persistUI } from './persist.svelte';
import { NAV_DEFAULT, NAV_MIN, RIGHT_DEFAULT, RIGHT_MIN, clampPane, paneCeiling } from './panes';
import { readStoredUI, UI, type UIFields, type UIName } from './ui-table';

export { NAV_MIN, NAV_MAX, RIGHT_MIN, RIGHT_MAX, NAV_DEFAULT, RIGHT_DEFAULT, CENTER_MIN } from './panes';

// Takes the stored "ui" keys into the window's fields (at the start).
export function readUI(): void {
  const fields = readStoredUI(app.ui);
  const target = app as unknown as Record<string, unknown>;
  for (const name of Object.keys(UI) as UIName[]) target[name] = fields[name];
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

function layout() {
  return {
    windowWidth: windowWidth(),
    navWidth: app.navWidth,
    navVisible: app.navVisible,
    rightWidth: app.rightWidth,
    rightVisible: app.rightVisible,
  };
}

export function setNavWidth(px: number): void {
  app.navWidth = clampPane(px, NAV_MIN, paneCeiling('nav', layout()));
}

export function setRightWidth(px: number): void {
  app.rightWidth = clampPane(px, RIGHT_MIN, paneCeiling('right', layout()));
}

export function reclampPanes(): void {
  setNavWidth(app.navWidth);
  setRightWidth(app.rightWidth);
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
  app.navWidth = NAV_DEFAULT;
  await persistPanes();
}

export async function resetRightWidth(): Promise<void> {
  app.rightWidth = RIGHT_DEFAULT;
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
