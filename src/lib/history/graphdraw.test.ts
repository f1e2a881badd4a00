import { describe, expect, it } from 'vitest';
import { computeGraph } from './graph';
import {
  BR_W,
  LANE_AREA_MIN,
  ROW_REST,
  SUBJECT_MIN,
  clipExtent,
  edgesInRows,
  laneAreaCap,
  laneAreaWidth,
  laneX,
  nodeReach,
  shownRefs,
  MAX_TABS,
  shownLaneWidth,
  sliceExtent,
  traceEdge,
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

describe('the lane area beside the subject', () => {
  it.each([
    // pane width -> cap: 40 % of a wide pane; on a narrower one what leaves
    // the subject its room; never less than lane 0 with its padding
    [2000, 800],
    [1000, 400],
    [900, 360],
    [800, 290],
    [574, 64],
    [558, 48],
    [400, 48],
    [0, 48],
  ])('a pane of %i px caps it at %i px', (pane, cap) => {
    expect(laneAreaCap(pane)).toBe(cap);
  });

  it('leaves a narrow graph whole and cuts a wide one at the cap', () => {
    expect(shownLaneWidth(1, 574)).toBe(laneAreaWidth(1));
    expect(shownLaneWidth(0, 0)).toBe(laneAreaWidth(0));
    expect(shownLaneWidth(22, 1000)).toBe(laneAreaWidth(22));
    expect(shownLaneWidth(23, 1000)).toBe(400);
    expect(shownLaneWidth(100, 574)).toBe(64);
  });

  it('keeps the subject its width at every lane count, wherever the pane has room for it', () => {
    const narrowest = BR_W + LANE_AREA_MIN + ROW_REST + SUBJECT_MIN;
    for (let pane = narrowest; pane <= 2600; pane += 7) {
      for (const maxCol of [0, 1, 5, 30, 100, 400]) {
        expect(pane - BR_W - shownLaneWidth(maxCol, pane) - ROW_REST).toBeGreaterThanOrEqual(SUBJECT_MIN);
      }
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
