// Where a context menu and a drop-down list go inside the window.

export function placeMenu(x: number, y: number, w: number, h: number, W: number, H: number) {
  let left = x;
  let top = y;
  if (left + w > W - 8) left = W - w - 8;
  if (top + h > H - 8) top = H - h - 8;
  return { left: Math.max(8, left), top: Math.max(8, top) };
}

export interface ListPlace {
  up: boolean;
  maxHeight: number;
}

export function placeList(triggerTop: number, triggerBottom: number, H: number, n: number): ListPlace {
  const e = Math.min(260, 34 * n + 8);
  const below = H - triggerBottom - 8;
  const above = triggerTop - 8;
  const up = below < e && above > below;
  return { up, maxHeight: Math.max(120, Math.min(e, up ? above : below)) };
}

/** A box in window coordinates, as getBoundingClientRect gives it. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface AnchorPlace {
  /** Which edge of the popover lines up with the same edge of its anchor. */
  align?: 'start' | 'end';
  /** Below the anchor, above it, or above only when below is short and above is roomier. */
  side?: 'below' | 'above' | 'auto';
  gap?: number;
}

const EDGE = 8;

/** A popover of size w × h under (or over) its anchor, moved to stay 8 px inside a W × H window. */
export function placeAnchored(
  a: Box,
  w: number,
  h: number,
  W: number,
  H: number,
  { align = 'start', side = 'below', gap = 5 }: AnchorPlace = {},
): { left: number; top: number } {
  const left = align === 'end' ? a.right - w : a.left;
  const below = H - a.bottom - gap - EDGE;
  const above = a.top - gap - EDGE;
  const up = side === 'above' || (side === 'auto' && h > below && above > below);
  const top = up ? a.top - gap - h : a.bottom + gap;
  return placeMenu(left, top, w, h, W, H);
}
