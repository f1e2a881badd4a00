// Where the graph's hover card goes beside an avatar node.

export const CARD_W = 330;
/** The height the card is kept inside the window for. */
export const CARD_H = 150;
const GAP = 10;
const MARGIN = 10;
const LIFT = 6;

export interface NodeBox {
  left: number;
  right: number;
  top: number;
}

/** Right of the node unless that reaches within 10 px of the right edge, then left of it;
 * 6 px above the node's top, moved up to stay 10 px above the bottom, never above 10 px. */
export function placeHoverCard(node: NodeBox, windowW: number, windowH: number): { left: number; top: number } {
  let left = node.right + GAP;
  if (left + CARD_W > windowW - MARGIN) left = node.left - GAP - CARD_W;
  let top = node.top - LIFT;
  if (top + CARD_H > windowH - MARGIN) top = windowH - MARGIN - CARD_H;
  return { left, top: Math.max(MARGIN, top) };
}
