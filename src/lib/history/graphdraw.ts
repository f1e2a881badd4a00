// Geometry of the graph drawing: where lanes and rows sit, the path of each
// edge, and which rows and edges a window of visible rows needs.
import type { GraphData, GraphEdge } from './graph';

export const ROW_H = 42;
export const LANE_W = 16;
export const PAD_X = 16;
export const NODE_R = 5;
export const HEAD_NODE_R = 6;
export const AV = 24;
export const BR_W = 200;

// The label column lines its tabs up at its right edge and clips what does
// not fit, so only the last tabs can show: with 7 px of padding, a 2.5 px
// border and a 5 px gap, a tab takes at least 20 px of the column's 182.
// A commit carrying thousands of tags gets as many tabs as can show, not
// thousands of elements for every style recalculation of the page.
export const MAX_TABS = 12;

/** The refs whose tabs the label column can show, in their order. */
export function shownRefs<T>(refs: readonly T[]): readonly T[] {
  return refs.length > MAX_TABS ? refs.slice(refs.length - MAX_TABS) : refs;
}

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

/** How far a node's drawing reaches from its lane's centre: the avatar's
 * disc and rings, or the dot and its outline. */
export function nodeReach(avatars: boolean): number {
  return avatars ? AV / 2 + 5.5 : HEAD_NODE_R + 1.25;
}

/** The part of the drawing's width that rows first..last paint into, in
 * whole css px from the drawing's left: from the label connectors (or the
 * leftmost lane used) to the rightmost lane drawn, nodes and strokes
 * included. A tile only as wide as this holds the same pixels as one that
 * spans the whole drawing, in a fraction of its memory. */
export function sliceExtent(
  graph: GraphData,
  first: number,
  last: number,
  avatars: boolean,
): { left: number; width: number } {
  let lo = Infinity;
  let hi = -1;
  let labels = false;
  for (let i = first; i <= last; i++) {
    const row = graph.rows[i];
    if (row.col < lo) lo = row.col;
    if (row.col > hi) hi = row.col;
    if (row.commit.refs.length > 0) labels = true;
  }
  for (const e of edgesInRows(graph.edges, first, last)) {
    lo = Math.min(lo, e.fromCol, e.toCol);
    hi = Math.max(hi, e.fromCol, e.toCol);
  }
  if (hi < 0) return { left: BR_W, width: 0 };
  // A stroke is 2 px wide with round ends; one pixel more for the smoothing.
  const reach = Math.max(nodeReach(avatars), 1) + 1;
  const left = Math.floor(Math.min(labels ? BR_W - 6 - 1 : Infinity, laneX(lo) - reach));
  const right = Math.ceil(laneX(hi) + reach);
  return { left, width: right - left };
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

/** A run of row indexes, first..last inclusive; empty when last < first. */
export interface RowRange {
  first: number;
  last: number;
}

export const NO_ROWS: RowRange = { first: 0, last: -1 };

/** The built rows once they hold the rows in view: unchanged when they do,
 * else moved just far enough (at most `size` rows long) to take them in, so
 * a scroll that outruns the building ahead builds only what is missing. */
export function coverRows(built: RowRange, need: RowRange, size: number, count: number): RowRange {
  if (need.last < need.first) return NO_ROWS;
  const b = { first: Math.max(0, built.first), last: Math.min(count - 1, built.last) };
  if (b.last < b.first) return need;
  if (need.first >= b.first && need.last <= b.last) return b;
  if (need.last > b.last) {
    const last = need.last;
    return { first: Math.max(need.first > b.last + 1 ? need.first : b.first, last - size + 1), last };
  }
  const first = need.first;
  return { first, last: Math.min(need.last < b.first - 1 ? need.last : b.last, first + size - 1) };
}

/** Where the built rows should end up: `size` rows holding the rows in view,
 * `behind` rows kept on the side the view comes from, the rest ahead in the
 * direction of scrolling (down unless `up`). */
export function aheadRows(need: RowRange, size: number, count: number, behind: number, up: boolean): RowRange {
  if (need.last < need.first || count === 0) return NO_ROWS;
  const len = Math.min(size, count);
  let first = up ? need.last + behind - len + 1 : need.first - behind;
  first = Math.max(0, Math.min(first, count - len));
  return { first, last: first + len - 1 };
}

/** One step of building ahead: `built` moved by at most `step` rows towards
 * `target`, growing first, then sliding, never longer than `size`. */
export function stepRows(built: RowRange, target: RowRange, size: number, step: number): RowRange {
  if (target.last < target.first) return built;
  if (built.last < built.first) return { first: target.first, last: Math.min(target.last, target.first + step - 1) };
  let { first, last } = built;
  if (last < target.last) {
    last = Math.min(target.last, last + step);
    first = Math.max(first, last - size + 1);
  } else if (first > target.first) {
    first = Math.max(target.first, first - step);
    last = Math.min(last, first + size - 1);
  }
  return first === built.first && last === built.last ? built : { first, last };
}
