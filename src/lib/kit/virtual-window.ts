// The window maths of virtual lists: which rows exist for a scroll position,
// and which are built ahead between frames. No DOM here: the kit's
// VirtualList, the graph and the diff view read these numbers and draw the
// rows themselves.

/** A run of row indexes, `start` included, `end` not. */
export interface Slice {
  start: number;
  end: number;
}

/** The highest scroll position a list of `count` rows allows in the view. */
export function maxScrollTop(count: number, rowHeight: number, viewHeight: number): number {
  return Math.max(0, count * rowHeight - Math.max(0, viewHeight));
}

/** The rows of a list of `count` rows, each `rowHeight` high and the first
 * at `offset`, that meet the content from `from` to `to` (in px). */
export function rowsBetween(from: number, to: number, rowHeight: number, count: number, offset = 0): Slice {
  const start = Math.min(count, Math.max(0, Math.floor((from - offset) / rowHeight)));
  const end = Math.min(count, Math.ceil((to - offset) / rowHeight));
  return { start, end: Math.max(start, end) };
}

/** The rows to draw: those in view and `overscan` more past each edge. A view
 * not measured yet (no height) draws none; a scroll position left past the
 * end of a list that shrank counts as its end, so the last rows show at once
 * rather than nothing until the scroller catches up. */
export function windowSlice(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan = 0,
): Slice {
  if (viewHeight <= 0 || count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const top = Math.min(Math.max(0, scrollTop), maxScrollTop(count, rowHeight, viewHeight));
  const start = Math.min(count, Math.max(0, Math.floor(top / rowHeight) - overscan));
  const end = Math.min(count, Math.ceil((top + viewHeight) / rowHeight) + overscan);
  return { start, end: Math.max(start, end) };
}

/** The scroll position that shows row `index` whole: the nearest one to
 * `scrollTop` (unchanged when the row is in view already), or the one that
 * puts the row at the top. */
export function scrollTopFor(
  index: number,
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  align: 'nearest' | 'start' = 'nearest',
): number {
  const max = maxScrollTop(count, rowHeight, viewHeight);
  const i = Math.max(0, Math.min(index, count - 1));
  const top = i * rowHeight;
  if (align === 'start') return Math.min(top, max);
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewHeight) return Math.min(max, top + rowHeight - viewHeight);
  return Math.min(scrollTop, max);
}

// ---- pools of slots, built ahead step by step (the graph) ------------------

/** A run of row indexes, first..last inclusive; empty when last < first. */
export interface RowRange {
  first: number;
  last: number;
}

export const NO_ROWS: RowRange = { first: 0, last: -1 };

/** The rows to draw for a scroll position, with `overscan` rows beyond each
 * side. With `chunk` above 1 the window moves in steps of that many rows, so
 * a scroll changes the rows drawn once per step rather than once per row. */
export function visibleRows(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan = 8,
  chunk = 1,
): RowRange {
  if (count === 0 || viewHeight <= 0) return NO_ROWS;
  const top = Math.floor(Math.floor(scrollTop / rowHeight) / chunk) * chunk;
  const first = Math.max(0, top - overscan);
  // The lowest scroll position of the step decides the last row needed.
  const bottom = (chunk === 1 ? scrollTop : (top + chunk) * rowHeight) + viewHeight;
  const last = Math.min(count - 1, Math.ceil(bottom / rowHeight) + overscan);
  return { first, last: Math.max(first - 1, last) };
}

/** How many row slots a window of `visibleRows` can hold at most. */
export function windowSize(viewHeight: number, rowHeight: number, overscan: number, chunk = 1): number {
  return Math.ceil(viewHeight / rowHeight) + chunk + 2 * overscan + 1;
}

/** The rows in a pool of `size` slots: row i sits in slot i % size, so a
 * window that moves refills the slots of the rows that left and leaves the
 * others alone, whichever way it moves. -1 is an empty slot. */
export function slotsOf(rows: RowRange, size: number): number[] {
  const out = new Array<number>(size).fill(-1);
  for (let i = rows.first; i <= rows.last; i++) out[i % size] = i;
  return out;
}

/** The built rows once they hold the rows in view: unchanged when they do,
 * else moved just far enough (at most `size` rows long) to take them in, so
 * a scroll that outruns the building ahead builds only what is missing. */
export function coverRows(built: RowRange, need: RowRange, size: number, count: number): RowRange {
  if (need.last < need.first) return NO_ROWS;
  let b = { first: Math.max(0, built.first), last: Math.min(count - 1, built.last) };
  if (b.last < b.first) return need;
  // Rows built for a taller view: a shorter one has a smaller pool, and rows
  // `size` apart would share a slot. Keep the `size` rows around the view.
  if (b.last - b.first + 1 > size && need.first >= b.first && need.last <= b.last) {
    const first = Math.max(b.first, need.first - Math.floor((size - (need.last - need.first + 1)) / 2));
    const last = Math.min(b.last, first + size - 1);
    b = { first: last - size + 1, last };
  }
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

// ---- items of their own heights (the graph's list mode) --------------------

/** Index range of the items that meet [from, to): the first whose bottom is
 * below `from` through the last whose top is above `to`. The items lie one
 * after another, in order. */
export function itemsInView(
  items: readonly { top: number; height: number }[],
  from: number,
  to: number,
): { first: number; last: number } {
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

// ---- a band of content in px, grown in idle time (the diff view) -----------

/** A stretch of the content, in px from its top: [from, to). */
export interface Band {
  from: number;
  to: number;
}

/** The view and `margin` px past each edge; nothing before the view is measured. */
export function nearBand(scrollTop: number, viewHeight: number, margin: number): Band {
  return { from: Math.max(0, scrollTop - margin), to: viewHeight > 0 ? scrollTop + viewHeight + margin : 0 };
}

/** `band` once it covers `want`: itself when it does, joined with it when the
 * two meet (what was built stays), else `want` alone. */
export function coverBand(band: Band, want: Band): Band {
  if (want.from >= band.from && want.to <= band.to) return band;
  return want.from <= band.to && want.to >= band.from
    ? { from: Math.min(band.from, want.from), to: Math.max(band.to, want.to) }
    : want;
}

/** One step of idle building: each edge of `band` moved towards [lo, hi), by
 * at most `reach` px where it grows; what lies past the target goes at once.
 * The same object when there is nothing left to do. */
export function stepBand(band: Band, lo: number, hi: number, reach: number): Band {
  const from = band.from > lo ? Math.max(lo, band.from - reach) : lo;
  const to = band.to < hi ? Math.min(hi, band.to + reach) : hi;
  return from === band.from && to === band.to ? band : { from, to };
}
