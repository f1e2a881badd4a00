// Geometry of the graph drawing: where lanes and rows sit, the path of each
// edge, and which rows and edges a window of visible rows needs.
import type { GraphEdge } from './graph';

export const ROW_H = 42;
export const LANE_W = 16;
export const PAD_X = 16;
export const NODE_R = 5;
export const HEAD_NODE_R = 6;
export const AV = 24;
export const BR_W = 200;

export function laneAreaWidth(maxCol: number): number {
  return PAD_X + (maxCol + 1) * LANE_W + PAD_X;
}

export function laneX(col: number): number {
  return BR_W + PAD_X + LANE_W * col;
}

export function rowY(row: number): number {
  return ROW_H * row + ROW_H / 2;
}

/** Where an edge's path goes; a canvas context is one. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
}

/** An edge's path: straight within a lane; across lanes it leaves the
 * child's lane in the row below the child and then runs down the parent's
 * lane. */
export function traceEdge(to: PathSink, e: GraphEdge): void {
  const x1 = laneX(e.fromCol);
  const y1 = rowY(e.fromRow);
  const x2 = laneX(e.toCol);
  const y2 = rowY(e.toRow);
  to.moveTo(x1, y1);
  if (x1 === x2) {
    to.lineTo(x2, y2);
    return;
  }
  const yb = Math.min(y1 + ROW_H, y2);
  to.lineTo(x1, y1 + ROW_H * 0.32);
  to.bezierCurveTo(x1, yb, x2, y1 + ROW_H * 0.68, x2, yb);
  if (yb < y2) to.lineTo(x2, y2);
}

/** The same path as SVG path data. */
export function edgePath(e: GraphEdge): string {
  let d = '';
  traceEdge(
    {
      moveTo: (x, y) => (d += `M${x} ${y}`),
      lineTo: (x, y) => (d += `L${x} ${y}`),
      bezierCurveTo: (a, b, c, f, x, y) => (d += `C${a} ${b} ${c} ${f} ${x} ${y}`),
    },
    e,
  );
  return d;
}

/** Edges that cross rows first..last (inclusive) of the visible window. */
export function edgesInRows(edges: readonly GraphEdge[], first: number, last: number): GraphEdge[] {
  return edges.filter((e) => Math.min(e.fromRow, e.toRow) <= last && Math.max(e.fromRow, e.toRow) >= first);
}

/** The rows to draw for a scroll position, with `overscan` rows beyond each
 * side. With `chunk` above 1 the window moves in steps of that many rows, so
 * a scroll changes the rows drawn once per step rather than once per row. */
export function visibleRows(
  scrollTop: number,
  viewHeight: number,
  count: number,
  overscan = 8,
  chunk = 1,
): { first: number; last: number } {
  if (count === 0) return { first: 0, last: -1 };
  const top = Math.floor(Math.floor(scrollTop / ROW_H) / chunk) * chunk;
  const first = Math.max(0, top - overscan);
  // The lowest scroll position of the step decides the last row needed.
  const bottom = (chunk === 1 ? scrollTop : (top + chunk) * ROW_H) + viewHeight;
  const last = Math.min(count - 1, Math.ceil(bottom / ROW_H) + overscan);
  return { first, last: Math.max(first - 1, last) };
}

/** How many row slots a window of `visibleRows` can hold at most. */
export function windowSize(viewHeight: number, overscan: number, chunk = 1): number {
  return Math.ceil(viewHeight / ROW_H) + chunk + 2 * overscan + 1;
}

export const DAY_H = 30;

/** The list mode's items: a day header before each row that opens a new local
 * day, then the row; `top` is each item's offset in the scrolled content. */
export interface ListItem {
  kind: 'day' | 'row';
  row: number;
  top: number;
  height: number;
}

export function listLayout(
  times: readonly number[],
  newDay: (index: number) => boolean,
  start = 0,
): { items: ListItem[]; height: number } {
  const items: ListItem[] = [];
  let top = start;
  for (let i = 0; i < times.length; i++) {
    if (newDay(i)) {
      items.push({ kind: 'day', row: i, top, height: DAY_H });
      top += DAY_H;
    }
    items.push({ kind: 'row', row: i, top, height: ROW_H });
    top += ROW_H;
  }
  return { items, height: top };
}

/** Index range of the items that meet [from, to): the first whose bottom is
 * below `from` through the last whose top is above `to`. */
export function itemsInView(items: readonly ListItem[], from: number, to: number): { first: number; last: number } {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (items[mid].top + items[mid].height <= from) lo = mid + 1;
    else hi = mid;
  }
  let last = lo - 1;
  while (last + 1 < items.length && items[last + 1].top < to) last++;
  return { first: lo, last };
}
