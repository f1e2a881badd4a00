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
