import { describe, expect, it } from 'vitest';
import { computeGraph } from './graph';
import {
  BR_W,
  NO_ROWS,
  aheadRows,
  coverRows,
  edgesInRows,
  laneAreaWidth,
  laneX,
  nodeReach,
  shownRefs,
  MAX_TABS,
  sliceExtent,
  stepRows,
  traceEdge,
  visibleRows,
  type RowRange,
} from './graphdraw';
import { commitOf } from '../testing/testing-commits';

const r = (first: number, last: number): RowRange => ({ first, last });
const holds = (outer: RowRange, inner: RowRange) => outer.first <= inner.first && inner.last <= outer.last;

describe('rows built ahead of the view', () => {
  it('keeps what is built while it holds the rows in view, else takes in only what is missing', () => {
    const cases: [RowRange, RowRange, RowRange][] = [
      // built, need -> covered (size 30, 1000 rows)
      [r(0, 29), r(5, 20), r(0, 29)],
      [NO_ROWS, r(5, 20), r(5, 20)],
      // Scrolled past the end of what was built: the top gives way.
      [r(0, 29), r(20, 35), r(6, 35)],
      [r(40, 69), r(35, 50), r(35, 64)],
      // A jump far away builds just the rows in view.
      [r(0, 29), r(500, 515), r(500, 515)],
      [r(500, 529), r(10, 25), r(10, 25)],
      // Rows the list no longer has are dropped.
      [r(990, 1019), r(990, 999), r(990, 999)],
      [r(0, 29), NO_ROWS, NO_ROWS],
    ];
    for (const [built, need, want] of cases) expect(coverRows(built, need, 30, 1000)).toEqual(want);
  });

  it('aims ahead in the direction of the scroll, inside the list', () => {
    expect(aheadRows(r(100, 115), 40, 1000, 4, false)).toEqual(r(96, 135));
    expect(aheadRows(r(100, 115), 40, 1000, 4, true)).toEqual(r(80, 119));
    expect(aheadRows(r(0, 15), 40, 1000, 4, true)).toEqual(r(0, 39));
    expect(aheadRows(r(985, 999), 40, 1000, 4, false)).toEqual(r(960, 999));
    expect(aheadRows(r(0, 9), 40, 10, 4, false)).toEqual(r(0, 9));
    expect(aheadRows(NO_ROWS, 40, 0, 4, false)).toEqual(NO_ROWS);
  });

  it('moves step by step towards the target, never longer than the pool, and stops there', () => {
    expect(stepRows(r(0, 15), r(0, 39), 40, 12)).toEqual(r(0, 27));
    expect(stepRows(r(0, 27), r(0, 39), 40, 12)).toEqual(r(0, 39));
    expect(stepRows(r(0, 39), r(10, 49), 40, 12)).toEqual(r(10, 49));
    expect(stepRows(r(50, 89), r(30, 69), 40, 12)).toEqual(r(38, 77));
    expect(stepRows(NO_ROWS, r(0, 39), 40, 12)).toEqual(r(0, 11));
    const done = r(0, 39);
    expect(stepRows(done, r(0, 39), 40, 12)).toBe(done);
  });

  it('always holds the rows in view while a scroll runs down and back up', () => {
    const size = 36;
    const count = 1000;
    let built: RowRange = NO_ROWS;
    let previous = 0;
    const tops = [...Array(300).keys()].map((k) => k * 137).concat([...Array(300).keys()].map((k) => 41000 - k * 91));
    for (const top of tops) {
      const need = visibleRows(top, 600, count, 1);
      built = coverRows(built, need, size, count);
      expect(holds(built, need)).toBe(true);
      // One building step between frames, as after a painted frame.
      built = stepRows(built, aheadRows(need, size, count, 4, top < previous), size, 12);
      expect(holds(built, need)).toBe(true);
      expect(built.last - built.first + 1).toBeLessThanOrEqual(size);
      expect(built.first >= 0 && built.last < count).toBe(true);
      previous = top;
    }
  });
});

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
