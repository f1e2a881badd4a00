// The rows of a many-file diff (a pull request's files, a branch comparison)
// as one list of equal rows: each file is a head two rows high, then the
// lines its block shows (`patchLines`), with their old and new numbers.
// Nothing runs over the whole text when the list is made: files are counted
// in order as far as a question needs (the first screen: the files in view),
// the rest in idle time (`planFor`), and until then each stands at a size
// guessed from its length. A row's object is made the first time a window
// holding it is asked for, a few hundred lines at a time, so one huge file
// costs no more than a short one until it is scrolled through.
import { HIDDEN_HEADER, patchLines, type PatchLineKind } from './patch-lines';

export type FileRow =
  | { kind: 'head'; file: number }
  | { kind: 'head-end'; file: number }
  | { kind: 'line'; file: number; line: PatchLineKind; text: string; old: number | null; new: number | null };

export interface FileRows {
  /** The number of rows: exact once every file is counted, until then the
   * counted files' rows and a guess for the rest. */
  readonly count: number;
  /** The rows [start, end). */
  rowsAt(start: number, end: number): FileRow[];
  /** The index of the file row `index` belongs to (the last file's past the end). */
  fileAt(index: number): number;
  /** The row of file `file`'s head; `count` for the file after the last. */
  startOf(file: number): number;
  /** The length of the longest line of the files counted, so a view can be
   * as wide before that line is drawn. */
  readonly widest: number;
  /** Counts more files for about `ms` milliseconds; answers whether all are. */
  planFor(ms: number): boolean;
}

/** Rows made at a time within a file's hunks. */
const CHUNK = 256;
const HEAD_ROWS = 2;
const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;
const PLUS = 43;
const MINUS = 45;
const AT = 64;
const BACKSLASH = 92;

/** Where the walk through a file's hunks stands at the start of a line. */
interface Mark {
  at: number;
  oldNo: number;
  newNo: number;
}

interface Plan {
  /** Where the lines before the first hunk end, and how many rows they give
   * (a handful: mode, rename and binary lines). */
  headerEnd: number;
  headerRows: number;
  /** Where the first hunk starts in the patch, or -1 without one. */
  body: number;
  /** Rows from the first hunk on. */
  lines: number;
  /** The longest line's length. */
  widest: number;
}

function plan(patch: string): Plan {
  let body = -1;
  if (patch.startsWith('@@')) body = 0;
  else {
    const at = patch.indexOf('\n@@');
    if (at >= 0) body = at + 1;
  }
  // Without a hunk every line is the header's; a patch that starts with one has none.
  const headerEnd = body < 0 ? patch.length : Math.max(0, body - 1);
  let headerRows = 0;
  let widest = 0;
  if (body !== 0) {
    for (let at = 0; at <= headerEnd;) {
      let end = patch.indexOf('\n', at);
      if (end < 0 || end > headerEnd) end = headerEnd;
      if (!HIDDEN_HEADER.some((p) => patch.startsWith(p, at))) {
        headerRows++;
        widest = Math.max(widest, end - at);
      }
      at = end + 1;
    }
  }
  if (body < 0) return { headerEnd, headerRows, body, lines: 0, widest };
  // Every line feed from the first hunk on ends one line; the text after the
  // last one (empty when the patch ends with one) is a line too.
  let lines = 1;
  let from = body;
  for (let i = patch.indexOf('\n', body); i >= 0; i = patch.indexOf('\n', i + 1)) {
    lines++;
    if (i - from > widest) widest = i - from;
    from = i + 1;
  }
  widest = Math.max(widest, patch.length - from);
  return { headerEnd, headerRows, body, lines, widest };
}

/** Characters a line is taken to hold in a file not counted yet. */
const GUESS_LINE = 48;

export function fileRows(files: readonly { patch: string }[]): FileRows {
  const n = files.length;
  const plans: Plan[] = [];
  // starts[i] is the row of file i's head; starts[n] the count. Exact up to
  // starts[plans.length], guessed beyond.
  const starts = new Float64Array(n + 1);
  let widest = 0;
  let countedChars = 0;

  /** Guesses the rows of the files not counted from the characters a row of
   * the counted ones took. */
  function guess() {
    const done = plans.length;
    const perRow = done > 0 ? Math.max(1, countedChars / starts[done]) : GUESS_LINE;
    for (let i = done; i < n; i++)
      starts[i + 1] = starts[i] + HEAD_ROWS + Math.max(1, Math.round(files[i].patch.length / perRow));
  }

  /** Counts the next file. starts[plans.length] is always exact. */
  function planNext() {
    const i = plans.length;
    const p = plan(files[i].patch);
    plans.push(p);
    starts[i + 1] = starts[i] + HEAD_ROWS + p.headerRows + p.lines;
    countedChars += files[i].patch.length;
    if (p.widest > widest) widest = p.widest;
  }

  /** Counts the files before `file` (or, with `until`, as many as there is time for). */
  function planTo(file: number, until = Infinity) {
    const upto = Math.min(file, n);
    if (plans.length >= upto) return;
    do planNext();
    while (plans.length < upto && performance.now() < until);
    guess();
  }

  /** Counts files until row `index` lies in a counted one, or all are. */
  function planRow(index: number) {
    if (plans.length === n || starts[plans.length] > index) return;
    do planNext();
    while (plans.length < n && starts[plans.length] <= index);
    guess();
  }

  guess();
  // Per file: the marks at the start of each chunk reached so far, and the
  // chunks made.
  const marks: Mark[][] = [];
  const chunks: FileRow[][][] = [];

  function fileAt(index: number): number {
    planRow(index);
    let lo = 0;
    let hi = Math.max(0, plans.length - 1);
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= index) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  /** Walks one line from `m`, as its row numbers it; answers the line's end. */
  function step(patch: string, m: Mark, row: ((r: FileRow) => void) | null, file: number): number {
    let end = patch.indexOf('\n', m.at);
    if (end < 0) end = patch.length;
    const c = m.at < end ? patch.charCodeAt(m.at) : -1;
    let o: number | null = null;
    let n: number | null = null;
    let kind: PatchLineKind = 'plain';
    if (c === AT && patch.charCodeAt(m.at + 1) === AT) {
      kind = 'hunk';
      const h = HUNK.exec(patch.slice(m.at, Math.min(end, m.at + 80)));
      m.oldNo = h ? Number(h[1]) : 0;
      m.newNo = h ? Number(h[2]) : 0;
    } else if (c === PLUS) {
      kind = 'add';
      n = m.newNo++;
    } else if (c === MINUS) {
      kind = 'del';
      o = m.oldNo++;
    } else if (c !== -1 && c !== BACKSLASH && m.oldNo > 0) {
      // A context line; the empty text after the last line feed and git's
      // "\ No newline at end of file" have no number.
      o = m.oldNo++;
      n = m.newNo++;
    }
    if (row) {
      const text = m.at < end ? patch.slice(m.at, end) : ' ';
      row({ kind: 'line', file, line: kind, text, old: o, new: n });
    }
    m.at = end + 1;
    return end;
  }

  /** Chunk `c` of file `file`'s hunk rows, made on first use. */
  function chunk(file: number, c: number): FileRow[] {
    const made = (chunks[file] ??= []);
    if (made[c]) return made[c];
    const patch = files[file].patch;
    const lines = plans[file].lines;
    const ms = (marks[file] ??= [{ at: plans[file].body, oldNo: 0, newNo: 0 }]);
    // From the last mark known, walk to this chunk, leaving a mark at each
    // chunk's start on the way.
    let k = Math.min(c, ms.length - 1);
    const m = { ...ms[k] };
    while (k < c) {
      for (let i = 0; i < CHUNK; i++) step(patch, m, null, file);
      ms[++k] = { ...m };
    }
    const rows: FileRow[] = [];
    const push = (r: FileRow) => rows.push(r);
    const upto = Math.min(CHUNK, lines - c * CHUNK);
    for (let i = 0; i < upto; i++) step(patch, m, push, file);
    if (ms.length === c + 1 && upto === CHUNK) ms.push({ ...m });
    return (made[c] = rows);
  }

  /** The head's two rows and the header's lines of file `file`, kept so a
   * row is the same object each time it is asked for. */
  const tops: FileRow[][] = [];
  function top(file: number): FileRow[] {
    const p = plans[file];
    const header = p.headerRows > 0 ? patchLines(files[file].patch.slice(0, p.headerEnd)) : [];
    return (tops[file] ??= [
      { kind: 'head', file },
      { kind: 'head-end', file },
      ...header.map((l): FileRow => ({
        kind: 'line',
        file,
        line: l.kind,
        text: l.text,
        old: null,
        new: null,
      })),
    ]);
  }

  /** Row `i` of file `file` (from its head). */
  function rowOf(file: number, i: number): FileRow {
    const t = top(file);
    if (i < t.length) return t[i];
    const b = i - t.length;
    return chunk(file, Math.floor(b / CHUNK))[b % CHUNK];
  }

  function rowsAt(start: number, end: number): FileRow[] {
    const out: FileRow[] = [];
    start = Math.max(0, start);
    if (end > start) planRow(end - 1);
    end = Math.min(end, starts[plans.length]);
    if (start >= end) return out;
    let file = fileAt(start);
    for (let r = start; r < end; r++) {
      while (starts[file + 1] <= r) file++;
      out.push(rowOf(file, r - starts[file]));
    }
    return out;
  }

  return {
    get count() {
      return starts[n];
    },
    get widest() {
      return widest;
    },
    rowsAt,
    fileAt,
    startOf(file) {
      const f = Math.max(0, Math.min(file, n));
      planTo(f);
      return starts[f];
    },
    planFor(ms) {
      planTo(n, performance.now() + ms);
      return plans.length === n;
    },
  };
}

/** A file's head pinned at the top of the view, and how far up the next
 * file's head has pushed it (0 or less, in pixels). */
export interface PinnedHead {
  file: number;
  shift: number;
}

/** Which file's head is pinned when the rows have scrolled `top` pixels past
 * the top of the view (below 0: the first head is not there yet, nothing is
 * pinned). The file whose block meets the top keeps its head there until the
 * next file's head reaches it, and is pushed up by that head from then on, so
 * the head above a file's lines is always that file's. */
export function pinnedHead(
  rows: Pick<FileRows, 'count' | 'fileAt' | 'startOf'>,
  top: number,
  rowHeight: number,
): PinnedHead | null {
  if (top < 0 || rows.count === 0) return null;
  const file = rows.fileAt(Math.min(Math.floor(top / rowHeight), rows.count - 1));
  const next = rows.startOf(file + 1) * rowHeight - top;
  const shift = Math.min(0, next - HEAD_ROWS * rowHeight);
  // Past the end of the rows the last head has been pushed out of view.
  if (shift <= -HEAD_ROWS * rowHeight) return null;
  return { file, shift };
}
