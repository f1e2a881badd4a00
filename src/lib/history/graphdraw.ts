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

export function laneAreaWidth(maxCol: number, pitch = LANE_W): number {
  return PAD_X + (maxCol + 1) * pitch + PAD_X;
}

// How the drawing shares a row with the subject. The subject keeps its room
// first; then the label column narrows (its tabs clip), then the lanes move
// closer together, with dots in place of avatars, and only then are lanes
// cut: a commit in a lane past the cut sits at the cut edge with a mark.

/** The width a row's subject keeps, or this share of a wide pane. */
export const SUBJECT_MIN = 200;
export const SUBJECT_SHARE = 1 / 3;
/** In a narrow pane the subject gives way down to this, so that a few lanes
 * still fit at the closest pitch before any is cut. */
export const SUBJECT_FLOOR = 120;
export const LANES_KEPT = 4;
/** What else a row holds beside the drawing and the subject: the gap after
 * the drawing (10), the unpushed badge and its gap (16 + 10), the date and
 * its gap (52 + 10) and the right padding (12). */
export const ROW_REST = 110;
/** The narrowest label column: a short branch name's tab still shows. */
export const LABEL_MIN = 72;
/** The closest lanes get: half their pitch. */
export const LANE_W_MIN = LANE_W / 2;
/** However narrow the pane, lane 0 shows whole. */
export const LANE_AREA_MIN = PAD_X + LANE_W + PAD_X;
/** How far the mark of a cut lane reaches right of its node's centre. */
export const MARK_REACH = 11;

/** How the drawing fits its pane. */
export interface LaneFit {
  /** Width of the label column, where the lane area starts. */
  labelW: number;
  /** Distance between lane centres. */
  pitch: number;
  /** Lanes before this one are drawn in place; a commit of any lane from it
   * on is drawn at this lane, the cut edge, with a mark. Infinity when every
   * lane shows. */
  cut: number;
  /** Width of the lane area. */
  areaW: number;
  /** Whether avatars fit the pitch; else nodes are dots. */
  avatars: boolean;
}

/** Every lane at its full pitch beside the full label column. */
export const WHOLE: LaneFit = { labelW: BR_W, pitch: LANE_W, cut: Infinity, areaW: NaN, avatars: true };

/** How a graph whose highest lane is `maxCol` fits a pane `paneWidth` css px wide. */
export function fitLanes(maxCol: number, paneWidth: number): LaneFit {
  const lanes = maxCol + 1;
  const whole = laneAreaWidth(maxCol);
  const few = LABEL_MIN + laneAreaWidth(LANES_KEPT - 1, LANE_W_MIN);
  const keep = Math.max(
    SUBJECT_FLOOR,
    Math.min(Math.max(SUBJECT_MIN, Math.round(paneWidth * SUBJECT_SHARE)), paneWidth - ROW_REST - few),
  );
  const budget = paneWidth - ROW_REST - keep;
  const full = (labelW: number): LaneFit => ({ labelW, pitch: LANE_W, cut: Infinity, areaW: whole, avatars: true });
  if (BR_W + whole <= budget) return full(BR_W);
  if (LABEL_MIN + whole <= budget || lanes === 1) return full(Math.max(LABEL_MIN, Math.min(BR_W, budget - whole)));
  const room = Math.max(LANE_AREA_MIN, budget - LABEL_MIN);
  const pitch = Math.min(LANE_W, Math.floor((room - 2 * PAD_X) / lanes));
  if (pitch >= LANE_W_MIN) {
    return { labelW: LABEL_MIN, pitch, cut: Infinity, areaW: laneAreaWidth(maxCol, pitch), avatars: false };
  }
  // Lanes 0..cut-1 and the cut edge, at the closest pitch.
  const cut = Math.max(1, Math.floor((room - 2 * PAD_X) / LANE_W_MIN) - 1);
  return { labelW: LABEL_MIN, pitch: LANE_W_MIN, cut, areaW: laneAreaWidth(cut, LANE_W_MIN), avatars: false };
}

/** Whether a commit of lane `col` lies past the cut, drawn at its edge. */
export function isCut(col: number, fit: LaneFit = WHOLE): boolean {
  return col >= fit.cut;
}

/** A slice's extent cut at the drawing's right edge (`edge` css px from its
 * left); nothing of it may lie past the edge. */
export function clipExtent(at: { left: number; width: number }, edge: number): { left: number; width: number } {
  return { left: at.left, width: Math.max(0, Math.min(at.width, edge - at.left)) };
}

/** The centre of lane `col` as drawn: lanes past the cut sit at its edge. */
export function laneX(col: number, fit: LaneFit = WHOLE): number {
  return fit.labelW + PAD_X + fit.pitch * Math.min(col, fit.cut);
}

export function rowY(row: number): number {
  return ROW_H * row + ROW_H / 2;
}

/** The radius of a dot node: smaller once the lanes move closer. */
export function dotRadius(head: boolean, fit: LaneFit = WHOLE): number {
  const r = Math.min(NODE_R, fit.pitch / 2);
  return head ? r + 1 : r;
}

/** Where an edge's path goes; a canvas context is one. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
}

/** An edge's path: straight within a lane; across lanes it leaves the
 * child's lane in the row below the child and then runs down the parent's
 * lane. An edge between lanes past the cut draws nothing; one into such a
 * lane ends at the cut edge, where `cutEnd` puts its mark. */
export function traceEdge(to: PathSink, e: GraphEdge, fit: LaneFit = WHOLE): void {
  const hiddenTo = isCut(e.toCol, fit);
  if (hiddenTo && isCut(e.fromCol, fit)) return;
  const x1 = laneX(e.fromCol, fit);
  const y1 = rowY(e.fromRow);
  const x2 = laneX(e.toCol, fit);
  const y2 = rowY(e.toRow);
  to.moveTo(x1, y1);
  if (x1 === x2) {
    to.lineTo(x2, y2);
    return;
  }
  const yb = Math.min(y1 + ROW_H, y2);
  to.lineTo(x1, y1 + ROW_H * 0.32);
  to.bezierCurveTo(x1, yb, x2, y1 + ROW_H * 0.68, x2, yb);
  if (yb < y2 && !hiddenTo) to.lineTo(x2, y2);
}

/** Where an edge into a lane past the cut ends, to carry the mark; null for
 * an edge drawn whole or not at all. */
export function cutEnd(e: GraphEdge, fit: LaneFit = WHOLE): { x: number; y: number } | null {
  if (!isCut(e.toCol, fit) || isCut(e.fromCol, fit)) return null;
  return { x: laneX(e.toCol, fit), y: Math.min(rowY(e.fromRow) + ROW_H, rowY(e.toRow)) };
}

/** The same path as SVG path data. */
export function edgePath(e: GraphEdge, fit: LaneFit = WHOLE): string {
  let d = '';
  traceEdge(
    {
      moveTo: (x, y) => (d += `M${x} ${y}`),
      lineTo: (x, y) => (d += `L${x} ${y}`),
      bezierCurveTo: (a, b, c, f, x, y) => (d += `C${a} ${b} ${c} ${f} ${x} ${y}`),
    },
    e,
    fit,
  );
  return d;
}

/** Edges that cross rows first..last (inclusive) of the visible window. */
export function edgesInRows(edges: readonly GraphEdge[], first: number, last: number): GraphEdge[] {
  return edges.filter((e) => Math.min(e.fromRow, e.toRow) <= last && Math.max(e.fromRow, e.toRow) >= first);
}

/** How far a node's drawing reaches from its lane's centre: the avatar's
 * disc and rings, or the dot and its outline. */
export function nodeReach(avatars: boolean, fit: LaneFit = WHOLE): number {
  return avatars && fit.avatars ? AV / 2 + 5.5 : dotRadius(true, fit) + 1.25;
}

/** The part of the drawing's width that rows first..last paint into, in
 * whole css px from the drawing's left: from the label connectors (or the
 * leftmost lane used) to the rightmost lane drawn, nodes, marks and strokes
 * included. A tile only as wide as this holds the same pixels as one that
 * spans the whole drawing, in a fraction of its memory. */
export function sliceExtent(
  graph: GraphData,
  first: number,
  last: number,
  avatars: boolean,
  fit: LaneFit = WHOLE,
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
  if (hi < 0) return { left: fit.labelW, width: 0 };
  // A stroke is 2 px wide with round ends; one pixel more for the smoothing.
  const reach = Math.max(nodeReach(avatars, fit), 1) + 1;
  const left = Math.floor(Math.min(labels ? fit.labelW - 6 - 1 : Infinity, laneX(lo, fit) - reach));
  const right = Math.ceil(laneX(hi, fit) + (isCut(hi, fit) ? Math.max(reach, MARK_REACH + 1) : reach));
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
