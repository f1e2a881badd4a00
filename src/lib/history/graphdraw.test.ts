import { describe, expect, it } from 'vitest';
import { computeGraph, type GraphEdge } from './graph';
import {
  BR_W,
  LABEL_MIN,
  LANE_AREA_MIN,
  LANE_W,
  LANE_W_MIN,
  MARK_REACH,
  ROW_REST,
  SUBJECT_FLOOR,
  SUBJECT_MIN,
  SUBJECT_SHARE,
  LANES_KEPT,
  clipExtent,
  cutEnd,
  edgePath,
  edgesInRows,
  fitLanes,
  isCut,
  laneAreaWidth,
  laneX,
  nodeReach,
  shownRefs,
  MAX_TABS,
  sliceExtent,
  traceEdge,
  type LaneFit,
} from './graphdraw';
import { commitOf } from '../testing/testing-commits';

describe('the width a slice of the drawing paints into', () => {
  const c = commitOf;
  // Rows 0-1 sit in lane 0; a side branch (lanes 1 and 2) opens at row 2
  // and merges back at row 6; rows 7-9 are lane 0 alone again.
  const log = [
    c('t', ['s'], [{ kind: 'head', name: 'main' }]),
    c('s', ['m']),
    c('m', ['a', 'x']),
    c('a', ['b']),
    c('x', ['y', 'z']),
    c('z', ['b']),
    c('y', ['b']),
    c('b', ['r']),
    c('r', ['q']),
    c('q', []),
  ];
  const graph = computeGraph(log);

  it('holds every point the rows draw, for each slice and both node looks', () => {
    for (const avatars of [false, true]) {
      for (let first = 0; first < log.length; first++) {
        for (let last = first; last < log.length; last++) {
          const { left, width } = sliceExtent(graph, first, last, avatars);
          const inside = (x: number, reach = 0) => x - reach >= left && x + reach <= left + width;
          for (let i = first; i <= last; i++) {
            expect(inside(laneX(graph.rows[i].col), nodeReach(avatars))).toBe(true);
            if (graph.rows[i].commit.refs.length > 0) expect(inside(BR_W - 6)).toBe(true);
          }
          const xs: number[] = [];
          const sink = {
            moveTo: (x: number) => xs.push(x),
            lineTo: (x: number) => xs.push(x),
            bezierCurveTo: (a: number, _b: number, d: number, _e: number, x: number) => xs.push(a, d, x),
          };
          for (const e of edgesInRows(graph.edges, first, last)) traceEdge(sink, e);
          for (const x of xs) expect(inside(x, 1)).toBe(true);
        }
      }
    }
  });

  it('spans only the lanes and labels of its own rows', () => {
    const whole = BR_W + laneAreaWidth(graph.maxCol);
    const cases: [number, number, boolean, number, number][] = [
      // first, last, avatars -> left, right
      [0, 1, false, BR_W - 7, Math.ceil(laneX(0) + 8.25)],
      [8, 9, false, Math.floor(laneX(0) - 8.25), Math.ceil(laneX(0) + 8.25)],
      [8, 9, true, laneX(0) - 19, laneX(0) + 19],
      [3, 5, true, laneX(0) - 19, laneX(2) + 19],
    ];
    for (const [first, last, avatars, left, right] of cases) {
      const at = sliceExtent(graph, first, last, avatars);
      expect({ first, left: at.left, right: at.left + at.width }).toEqual({ first, left, right });
      expect(at.left + at.width).toBeLessThan(whole);
    }
  });
});

describe('label tabs', () => {
  it('keeps the last tabs, those the right-aligned clipped column can show, in order', () => {
    const refs = Array.from({ length: 9001 }, (_, i) => `v${i}`);
    expect(shownRefs(refs)).toEqual(refs.slice(9001 - MAX_TABS));
    const few = ['HEAD', 'main', 'origin/main'];
    expect(shownRefs(few)).toBe(few);
    // Even tabs of one letter cannot fill the column past the cap.
    expect(MAX_TABS * 20 - 5).toBeGreaterThan(BR_W - 18);
  });
});

describe('how the drawing fits its pane', () => {
  // The centre pane at the default side panes: 1180 px window, 576 px pane;
  // 1600 px window, 996 px; the narrowest window (880 px), 380 px.
  const subject = (fit: LaneFit, pane: number) => pane - fit.labelW - fit.areaW - ROW_REST;

  it.each([
    // pane, lanes -> label column, pitch, lanes shown in place (Infinity: all), avatars
    [996, 3, BR_W, 16, Infinity, true],
    // The default window: eight lanes whole, with avatars, beside a narrower label column.
    [576, 6, 138, 16, Infinity, true],
    [576, 8, 106, 16, Infinity, true],
    [576, 20, 72, 8, Infinity, false],
    [576, 42, 72, 8, 19, false],
    [996, 42, 72, 10, Infinity, false],
    [996, 120, 72, 8, 55, false],
    // The narrowest window: the subject gives way to its floor before a few lanes are cut.
    [368, 1, 88, 16, Infinity, true],
    [368, 3, 72, 10, Infinity, false],
    [368, 4, 72, 8, Infinity, false],
    [368, 6, 72, 8, 3, false],
  ])(
    'a pane of %i px with %i lanes: labels %i px, pitch %i, %s lanes in place',
    (pane, lanes, labelW, pitch, cut, avatars) => {
      const fit = fitLanes(lanes - 1, pane);
      expect({ labelW: fit.labelW, pitch: fit.pitch, cut: fit.cut, avatars: fit.avatars }).toEqual({
        labelW,
        pitch,
        cut,
        avatars,
      });
      // Lanes in place and the cut edge, each with its padding.
      expect(fit.areaW).toBe(laneAreaWidth(Math.min(lanes - 1, cut), pitch));
    },
  );

  it('draws every lane whole while the subject keeps its room, narrowing the lanes before any is cut', () => {
    const counts = [...Array.from({ length: 40 }, (_, i) => i + 1), 60, 100, 200, 400];
    for (let pane = 300; pane <= 2600; pane += 11) {
      let cutBefore = false;
      for (const lanes of counts) {
        const fit = fitLanes(lanes - 1, pane);
        const room = subject(fit, pane);
        // The subject keeps its width wherever the pane has room for it and
        // a few lanes; in a narrower one it gives way down to its floor;
        // below that it gets all that is left beside the narrowest label
        // column and lane 0.
        const few = LABEL_MIN + laneAreaWidth(LANES_KEPT - 1, LANE_W_MIN) + ROW_REST;
        if (pane >= few + SUBJECT_MIN) expect(room).toBeGreaterThanOrEqual(SUBJECT_MIN);
        else if (pane >= few + SUBJECT_FLOOR) expect(room).toBeGreaterThanOrEqual(SUBJECT_FLOOR);
        else if (pane >= LABEL_MIN + LANE_AREA_MIN + ROW_REST + SUBJECT_FLOOR)
          expect(room).toBeGreaterThanOrEqual(SUBJECT_FLOOR - (few - LABEL_MIN - LANE_AREA_MIN - ROW_REST));
        else expect(room).toBeLessThanOrEqual(Math.max(SUBJECT_FLOOR, pane - LABEL_MIN - LANE_AREA_MIN - ROW_REST));
        // A few lanes never need a cut where the subject has its floor.
        if (lanes <= LANES_KEPT && pane >= few + SUBJECT_FLOOR) expect(fit.cut).toBe(Infinity);
        expect(fit.labelW).toBeGreaterThanOrEqual(LABEL_MIN);
        expect(fit.labelW).toBeLessThanOrEqual(BR_W);
        expect(fit.pitch).toBeGreaterThanOrEqual(LANE_W_MIN);
        // Cut only at the closest pitch; once cut, more lanes stay cut.
        const cut = fit.cut < lanes;
        if (cut) expect(fit.pitch).toBe(LANE_W_MIN);
        if (cutBefore) expect(cut).toBe(true);
        cutBefore = cut;
        // Lane 0 always shows in place; avatars only at the full pitch.
        expect(fit.cut).toBeGreaterThanOrEqual(1);
        expect(fit.avatars).toBe(fit.pitch === LANE_W);
      }
    }
  });

  it('keeps a third of a wide pane for the subject', () => {
    for (const pane of [996, 1400, 2000])
      expect(subject(fitLanes(99, pane), pane)).toBeGreaterThanOrEqual(Math.round(pane * SUBJECT_SHARE));
  });

  it('puts the commits and edges of cut lanes at the cut edge, lines into them ending in a mark', () => {
    // Lane 0 in place, lane 1 the cut edge.
    const fit: LaneFit = { labelW: 80, pitch: 8, cut: 1, areaW: 48, avatars: false };
    expect([0, 1, 2, 5].map((c) => laneX(c, fit))).toEqual([96, 104, 104, 104]);
    const into: GraphEdge = { fromRow: 0, fromCol: 0, toRow: 4, toCol: 3, color: '' };
    const out: GraphEdge = { fromRow: 1, fromCol: 4, toRow: 5, toCol: 0, color: '' };
    const within: GraphEdge = { fromRow: 1, fromCol: 2, toRow: 3, toCol: 4, color: '' };
    // Into a cut lane: the bend to the edge in the row below, then it stops.
    expect(edgePath(into, fit)).toBe('M96 21L96 34.44C96 63 104 49.56 104 63');
    expect(cutEnd(into, fit)).toEqual({ x: 104, y: 63 });
    // Out of one: from the node at the edge, down the parent's lane.
    expect(edgePath(out, fit)).toBe('M104 63L104 76.44C104 105 96 91.56 96 105L96 231');
    expect(cutEnd(out, fit)).toBeNull();
    // Between cut lanes: nothing drawn.
    expect(edgePath(within, fit)).toBe('');
    expect(cutEnd(within, fit)).toBeNull();
    expect(isCut(0, fit) || !isCut(1, fit)).toBe(false);
  });

  it('gives every tile room for the nodes and marks at the cut edge', () => {
    // An octopus of 12 lanes in the narrowest pane: most land on the edge.
    const tips = Array.from({ length: 12 }, (_, i) => `p${i}`);
    const graph = computeGraph([commitOf('m', tips), ...tips.map((t) => commitOf(t))]);
    const fit = fitLanes(graph.maxCol, 380);
    expect(fit.cut).toBeLessThan(graph.maxCol);
    for (let first = 0; first < graph.rows.length; first++) {
      const { left, width } = sliceExtent(graph, first, graph.rows.length - 1, true, fit);
      const x = laneX(graph.maxCol, fit);
      expect(x - nodeReach(true, fit) >= left && x + MARK_REACH <= left + width).toBe(true);
      // Within the lane area.
      expect(left + width).toBeLessThanOrEqual(fit.labelW + fit.areaW);
    }
  });

  it.each([
    [{ left: 193, width: 40 }, 300, { left: 193, width: 40 }],
    [{ left: 193, width: 400 }, 300, { left: 193, width: 107 }],
    [{ left: 500, width: 30 }, 300, { left: 500, width: 0 }],
  ])('a slice %j cut at %i px is %j', (at, edge, want) => {
    expect(clipExtent(at, edge)).toEqual(want);
  });
});
