// Side-pane widths: limits and the room kept for the centre pane.

export const NAV_DEFAULT = 244;
export const NAV_MIN = 170;
export const NAV_MAX = 520;
export const RIGHT_DEFAULT = 360;
export const RIGHT_MIN = 260;
export const RIGHT_MAX = 680;
export const CENTER_MIN = 380;

export function clampPane(value: unknown, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return min;
  return Math.round(Math.min(max, Math.max(min, value)));
}

export interface PaneLayout {
  windowWidth: number;
  navWidth: number;
  navVisible: boolean;
  rightWidth: number;
  rightVisible: boolean;
}

export function paneCeiling(which: 'nav' | 'right', l: PaneLayout): number {
  const other = which === 'nav' ? (l.rightVisible ? l.rightWidth : 0) : l.navVisible ? l.navWidth : 0;
  const avail = l.windowWidth - other - CENTER_MIN;
  const [min, max] = which === 'nav' ? [NAV_MIN, NAV_MAX] : [RIGHT_MIN, RIGHT_MAX];
  return Math.max(min, Math.min(max, avail));
}

/** The widths drawn for the chosen ones (`navWidth`, `rightWidth` of the
 * layout): the sidebar gives way first, against the panel's chosen width,
 * then the panel against the sidebar as drawn. The choice itself is left
 * alone, so a wider window brings it back. */
export function drawnPanes(l: PaneLayout): { nav: number; right: number } {
  const nav = clampPane(l.navWidth, NAV_MIN, paneCeiling('nav', l));
  const right = clampPane(l.rightWidth, RIGHT_MIN, paneCeiling('right', { ...l, navWidth: nav }));
  return { nav, right };
}
