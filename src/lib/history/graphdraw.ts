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

// The lane area's share of a graph row. Branchy histories take a hundred
// lanes and more; the subject keeps its room whatever the lane count, and
// lanes past the cap are cut off at its edge.

/** The width a row's subject keeps however many lanes the graph has. */
export const SUBJECT_MIN = 200;
/** What else a row holds beside the drawing and the subject: the gap after
 * the drawing (10), the unpushed badge and its gap (16 + 10), the date and
 * its gap (52 + 10) and the right padding (12). */
export const ROW_REST = 110;
/** The lane area never takes more than this share of the pane. */
export const LANE_SHARE = 0.4;
/** However narrow the pane, lane 0 shows whole. */
export const LANE_AREA_MIN = PAD_X + LANE_W + PAD_X;

/** The widest lane area a pane of `paneWidth` css px gives. */
export function laneAreaCap(paneWidth: number): number {
  const room = paneWidth - BR_W - ROW_REST - SUBJECT_MIN;
  return Math.max(LANE_AREA_MIN, Math.floor(Math.min(paneWidth * LANE_SHARE, room)));
}

/** The lane area as drawn: the whole area when it fits under the cap. */
export function shownLaneWidth(maxCol: number, paneWidth: number): number {
  return Math.min(laneAreaWidth(maxCol), laneAreaCap(paneWidth));
}

/** A slice's extent cut at the drawing's right edge (`edge` css px from its
 * left); nothing of it may lie past the edge. */
export function clipExtent(at: { left: number; width: number }, edge: number): { left: number; width: number } {
  return { left: at.left, width: Math.max(0, Math.min(at.width, edge - at.left)) };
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
