import { describe, expect, it } from 'vitest';
import {
  NO_ROWS,
  aheadRows,
  coverBand,
  coverRows,
  maxScrollTop,
  nearBand,
  rowsBetween,
  scrollTopFor,
  slotsOf,
  stepBand,
  stepRows,
  visibleRows,
  windowSize,
  windowSlice,
  type RowRange,
} from './virtual-window';

describe('the rows of a fixed-height list for a scroll position', () => {
  // 1000 rows of 26 px in a view of 260 px: ten rows in view.
  const H = 26;
  const END = maxScrollTop(1000, H, 260);

  it.each([
    // scrollTop, viewHeight, count, overscan -> [start, end)
    ['the top', 0, 260, 1000, 0, [0, 10]],
    ['the top, with a margin', 0, 260, 1000, 8, [0, 18]],
    ['half a row down: the row cut at the bottom counts', 13, 260, 1000, 0, [0, 11]],
    ['the middle', 500 * H, 260, 1000, 0, [500, 510]],
    ['the middle, with a margin', 500 * H, 260, 1000, 8, [492, 518]],
    ['the end', END, 260, 1000, 0, [990, 1000]],
    ['the end, with a margin', END, 260, 1000, 8, [982, 1000]],
    ['fewer rows than the view holds', 0, 260, 3, 8, [0, 3]],
    // The list shrank while the view was at its end: its last rows, not nothing.
    ['a list that shrank under the view', END, 260, 20, 0, [10, 20]],
    ['a list that shrank under the view, with a margin', END, 260, 20, 8, [2, 20]],
    ['a list that shrank below one view', END, 260, 5, 8, [0, 5]],
    ['a list that emptied', END, 260, 0, 8, [0, 0]],
    // Nothing measured yet: no rows, whatever the margin or the place.
    ['zero height before the first measure', 0, 0, 1000, 8, [0, 0]],
    ['zero height, scrolled', 500 * H, 0, 1000, 8, [0, 0]],
    ['a negative scroll (an elastic overscroll)', -40, 260, 1000, 0, [0, 10]],
  ])('%s', (_, top, height, count, overscan, [start, end]) => {
    expect(windowSlice(top, height, H, count, overscan)).toEqual({ start, end });
  });

  it('the ref picker and drop-down sizes: rows of 30 px with a margin of 6', () => {
    expect(windowSlice(0, 300, 30, 5000, 6)).toEqual({ start: 0, end: 16 });
    expect(windowSlice(3000, 300, 30, 5000, 6)).toEqual({ start: 94, end: 116 });
  });

  it('every row in view is drawn, and no more than the view and its margins hold', () => {
    for (const count of [1, 7, 10, 11, 333, 1000])
      for (let top = 0; top <= maxScrollTop(count, H, 261); top += 17) {
        const { start, end } = windowSlice(top, 261, H, count, 3);
        expect(start).toBeLessThanOrEqual(Math.floor(top / H));
        expect(end).toBeGreaterThanOrEqual(Math.min(count, Math.ceil((top + 261) / H)));
        expect(end - start).toBeLessThanOrEqual(Math.ceil(261 / H) + 1 + 6);
      }
  });

  it.each([
    // index, scrollTop, align -> scrollTop
    ['a row in view: no scroll', 5, 0, 'nearest', 0],
    ['a row below the view: it comes in at the bottom', 20, 0, 'nearest', 21 * H - 260],
    ['a row above the view: it comes in at the top', 3, 100 * H, 'nearest', 3 * H],
    ['a row cut at the top is shown whole', 100, 100 * H + 5, 'nearest', 100 * H],
    ['to the top', 40, 0, 'start', 40 * H],
    ['the last row at the top stops at the end', 999, 0, 'start', END],
    ['past the last row', 5000, 0, 'nearest', END],
    ['before the first row', -3, 50 * H, 'nearest', 0],
  ] as const)('scrolls to a row: %s', (_, index, top, align, want) => {
    expect(scrollTopFor(index, top, 260, H, 1000, align)).toBe(want);
  });

  it('the rows of a block that starts further down meet a stretch of content', () => {
    // 10 lines of 20 px from 100 px.
    expect(rowsBetween(0, 150, 20, 10, 100)).toEqual({ start: 0, end: 3 });
    expect(rowsBetween(130, 170, 20, 10, 100)).toEqual({ start: 1, end: 4 });
    expect(rowsBetween(280, 400, 20, 10, 100)).toEqual({ start: 9, end: 10 });
    expect(rowsBetween(400, 500, 20, 10, 100)).toEqual({ start: 10, end: 10 });
  });
});

describe('rows in a pool of slots (the graph)', () => {
  it('picks the rows of the visible window, in steps when asked', () => {
    expect(visibleRows(0, 420, 42, 1000, 0)).toEqual({ first: 0, last: 10 });
    expect(visibleRows(4200, 420, 42, 1000, 8)).toEqual({ first: 92, last: 118 });
    expect(visibleRows(0, 420, 42, 3, 8)).toEqual({ first: 0, last: 2 });
    expect(visibleRows(0, 420, 42, 0)).toEqual(NO_ROWS);
    expect(visibleRows(4200, 0, 42, 1000, 8)).toEqual(NO_ROWS);
    // In steps of 10 rows: the same window anywhere within a step, and it
    // always holds every row in view.
    for (const top of [4200, 4201, 4600, 4619])
      expect(visibleRows(top, 420, 42, 1000, 2, 10)).toEqual({ first: 98, last: 122 });
    expect(visibleRows(4620, 420, 42, 1000, 2, 10)).toEqual({ first: 108, last: 132 });
    for (let top = 0; top < 42 * 300; top += 37) {
      const w = visibleRows(top, 421, 42, 300, 3, 12);
      expect(w.first).toBeLessThanOrEqual(Math.floor(top / 42));
      expect(w.last).toBeGreaterThanOrEqual(Math.min(299, Math.floor((top + 421) / 42)));
      expect(w.last - w.first + 1).toBeLessThanOrEqual(windowSize(421, 42, 3, 12));
    }
  });

  it('a row keeps its slot while it stays built, scrolling down and back up', () => {
    const count = 1000;
    const size = windowSize(600, 42, 4, 12);
    let built: RowRange = NO_ROWS;
    let slots = slotsOf(built, size);
    let previous = 0;
    const down = [...Array(120).keys()].map((k) => k * 173);
    const tops = down.concat([...down].reverse(), [30000, 29990, 100, 0]);
    for (const top of tops) {
      const need = visibleRows(top, 600, 42, count, 1);
      for (const next of [
        coverRows(built, need, size, count),
        stepRows(built, aheadRows(need, size, count, 4, top < previous), size, 12),
      ]) {
        const now = slotsOf(next, size);
        for (let i = Math.max(built.first, next.first); i <= Math.min(built.last, next.last); i++)
          expect(now.indexOf(i)).toBe(slots.indexOf(i));
        // Every built row has a slot of its own.
        expect(now.filter((i) => i >= 0).sort((a, b) => a - b)).toEqual(
          Array.from({ length: next.last - next.first + 1 }, (_, k) => next.first + k),
        );
        built = next;
        slots = now;
      }
      previous = top;
    }
  });
});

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
      const need = visibleRows(top, 600, 42, count, 1);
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

describe('rows built for a view that then gets shorter or taller', () => {
  // The pool follows the view's height; rows built for a taller view must
  // not share slots once the pool is smaller, or a slot shows a row far
  // below and the row in view has none.
  it.each([
    // view heights in turn, scroll position
    [[648, 412], 0],
    [[888, 412], 0],
    [[888, 412], 4200],
    [[648, 412, 300, 900, 412], 0],
    [[412, 888], 2000],
    [[888, 150, 888], 10000],
  ])('heights %j scrolled to %i: every row in view has a slot of its own', (heights, top) => {
    const count = 1000;
    let built: RowRange = NO_ROWS;
    for (const h of heights) {
      const size = windowSize(h, 42, 4, 12);
      const need = visibleRows(top, h, 42, count, 1);
      // Building ahead to the full pool first, as after painted frames.
      for (let k = 0; k < 6; k++) {
        built = coverRows(built, need, size, count);
        built = stepRows(built, aheadRows(need, size, count, 4, false), size, 12);
      }
      const shown = coverRows(built, need, size, count);
      const slots = slotsOf(shown, size);
      for (let i = need.first; i <= need.last; i++) expect(slots[i % size]).toBe(i);
      expect(shown.last - shown.first + 1).toBeLessThanOrEqual(size);
      built = shown;
    }
  });

  it('keeps the rows nearest the view when it trims what was built', () => {
    expect(coverRows(r(0, 43), r(0, 12), 33, 1000)).toEqual(r(0, 32));
    expect(coverRows(r(80, 123), r(110, 123), 33, 1000)).toEqual(r(91, 123));
    expect(coverRows(r(80, 123), r(95, 105), 33, 1000)).toEqual(r(84, 116));
  });
});

describe('a band of content built in idle time (the diff view)', () => {
  it('covers the view, keeps what it had when they meet, steps towards its target', () => {
    expect(nearBand(1000, 500, 80)).toEqual({ from: 920, to: 1580 });
    expect(nearBand(30, 500, 80)).toEqual({ from: 0, to: 610 });
    // Nothing measured yet: an empty band.
    expect(nearBand(0, 0, 80)).toEqual({ from: 0, to: 0 });
    const band = { from: 0, to: 1000 };
    expect(coverBand(band, { from: 100, to: 900 })).toBe(band);
    expect(coverBand(band, { from: 800, to: 1400 })).toEqual({ from: 0, to: 1400 });
    expect(coverBand(band, { from: 5000, to: 5600 })).toEqual({ from: 5000, to: 5600 });
    expect(stepBand({ from: 900, to: 1500 }, 500, 2500, 256)).toEqual({ from: 644, to: 1756 });
    // Past the target on one side: that side goes at once.
    expect(stepBand({ from: 0, to: 1500 }, 500, 2500, 256)).toEqual({ from: 500, to: 1756 });
    const done = { from: 500, to: 2500 };
    expect(stepBand(done, 500, 2500, 256)).toBe(done);
  });
});
