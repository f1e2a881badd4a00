import { describe, expect, it } from 'vitest';
import { NO_ROWS, aheadRows, coverRows, stepRows, visibleRows, type RowRange } from './graphdraw';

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
