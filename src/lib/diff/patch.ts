// Unified diffs read into files, hunks and lines, and the small patches built
// from one hunk (or some of its lines) that partial staging hands to
// `git apply`. Pure: no DOM, no store.

export type LineKind = 'ctx' | 'add' | 'del' | 'nonewline';

export interface DiffLine {
  kind: LineKind;
  /** The line without its one-character marker; a carriage return stays. */
  text: string;
  oldNo: number | null;
  newNo: number | null;
  /** Position within the hunk, from 0: the key of a picked line. */
  i: number;
  /** A combined diff's marker, one column a parent ("++", " -"); absent in a plain diff. */
  mark?: string;
}

export interface Hunk {
  header: string;
  section: string;
  oldStart: number;
  newStart: number;
  /** Read from the patch text when first asked for. */
  readonly lines: DiffLine[];
  /** How many lines `lines` holds, known without reading them. */
  readonly size: number;
  index: number;
  changes: number;
}

export interface ParsedFile {
  path: string;
  header: string[];
  hunks: Hunk[];
  binary: boolean;
  /**
   * 'new' or 'deleted' when git reported the file as created or removed:
   * git refuses a partial patch there ("new file depends on old contents",
   * "deleted file still has contents"), so only whole hunks can apply.
   */
  wholeOnly: 'new' | 'deleted' | null;
  /**
   * A combined diff (git's answer for a conflicted file): shown as it is,
   * conflict markers and all; nothing of it can be applied.
   */
  combined?: boolean;
}

const HUNK_HEADER = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(.*)$/s;

function pathOf(line: string): string {
  // "diff --git a/X b/Y" with X and Y not empty: Y is after the last " b/".
  const rest = line.slice('diff --git '.length);
  if (!rest.startsWith('a/')) return '';
  const at = rest.lastIndexOf(' b/');
  if (at <= 2) return '';
  const y = rest.slice(at + 3);
  return y === '' ? '' : y;
}

const PLUS = 43;
const MINUS = 45;
const SPACE = 32;
const BACKSLASH = 92;

// A hunk knows where its lines sit in the patch text and reads them when
// first asked: a diff of 20,000 lines shows a screenful long before every
// line would be an object.
class TextHunk implements Hunk {
  changes = 0;
  size = 0;
  /** Where the hunk's lines start and end in the text. */
  from = 0;
  to = 0;
  private read: DiffLine[] | null = null;

  constructor(
    private readonly text: string,
    public header: string,
    public section: string,
    public oldStart: number,
    public newStart: number,
    public index: number,
  ) {}

  get lines(): DiffLine[] {
    if (this.read) return this.read;
    const out: DiffLine[] = [];
    const text = this.text;
    let oldNo = this.oldStart;
    let newNo = this.newStart;
    for (let at = this.from; at < this.to;) {
      let nl = text.indexOf('\n', at);
      if (nl < 0 || nl > this.to) nl = this.to;
      const c = text.charCodeAt(at);
      const i = out.length;
      if (nl > at) {
        const body = text.slice(at + 1, nl);
        if (c === PLUS) out.push({ kind: 'add', text: body, oldNo: null, newNo: newNo++, i });
        else if (c === MINUS) out.push({ kind: 'del', text: body, oldNo: oldNo++, newNo: null, i });
        else if (c === SPACE) out.push({ kind: 'ctx', text: body, oldNo: oldNo++, newNo: newNo++, i });
        else out.push({ kind: 'nonewline', text: body, oldNo: null, newNo: null, i });
      }
      at = nl + 1;
    }
    this.read = out;
    return out;
  }
}

/**
 * Files, hunks and lines of a unified diff. One pass over the text finds
 * the files and hunks and counts each hunk's lines; the lines themselves are
 * read per hunk when first used.
 */
export function parsePatch(text: string): ParsedFile[] {
  if (text.trim() === '') return [];
  const out: ParsedFile[] = [];
  let file: ParsedFile | null = null;
  let hunk: TextHunk | null = null;

  const closeHunk = () => {
    if (hunk && file) file.hunks.push(hunk);
    hunk = null;
  };
  const finishFile = () => {
    closeHunk();
    if (file && (file.hunks.length > 0 || file.binary)) out.push(file);
    file = null;
  };
  const openFile = (header: string[], path: string): ParsedFile => ({
    path,
    header,
    hunks: [],
    binary: false,
    wholeOnly: null,
  });

  const end = text.length;
  for (let at = 0; at <= end;) {
    if (hunk) {
      // The open hunk's lines: counted in locals, in a loop of their own (the
      // hot part of a long diff), and read when the hunk's lines are.
      const open: TextHunk = hunk;
      let size = open.size;
      let changes = open.changes;
      let to = open.to;
      while (at <= end) {
        const c = text.charCodeAt(at);
        if (c !== PLUS && c !== MINUS && c !== SPACE && c !== BACKSLASH) break;
        let nl = text.indexOf('\n', at);
        if (nl < 0) nl = end;
        size++;
        if (c !== SPACE && c !== BACKSLASH) changes++;
        to = nl;
        at = nl + 1;
      }
      open.size = size;
      open.changes = changes;
      open.to = to;
      if (at > end) break;
    }
    let nl = text.indexOf('\n', at);
    if (nl < 0) nl = end;
    const h = hunk as TextHunk | null;
    const line = text.slice(at, nl);
    at = nl + 1;
    if (line.startsWith('diff --git ')) {
      finishFile();
      file = openFile([line], pathOf(line));
      continue;
    }
    if (!file) {
      if (!line.startsWith('@@')) continue;
      file = openFile([], '');
    }
    const f: ParsedFile = file;
    if (line.startsWith('Binary files') || line.startsWith('GIT binary patch')) {
      f.binary = true;
    }
    if (line.startsWith('@@')) {
      closeHunk();
      const m = HUNK_HEADER.exec(line);
      if (!m) continue;
      hunk = new TextHunk(text, line, m[5], Number(m[1]), Number(m[3]), f.hunks.length);
      hunk.from = hunk.to = at;
      continue;
    }
    if (!h) {
      f.header.push(line);
      if (line.startsWith('new file mode')) f.wholeOnly = 'new';
      else if (line.startsWith('deleted file mode')) f.wholeOnly = 'deleted';
      continue;
    }
    // An empty line inside a hunk is passed over; anything else ends the
    // hunk, and what follows joins the header.
    if (line !== '') closeHunk();
  }
  finishFile();
  return out;
}

/** Whether single lines of this file may be picked (see `wholeOnly`). */
export function canPickLines(file: ParsedFile): boolean {
  return !file.binary && file.wholeOnly === null && !file.combined;
}

// "@@@ -1,3 -1,3 +1,7 @@@ section": one "-" range a parent, then the result's.
const COMBINED_HEADER = /^(@{3,})((?: -\d+(?:,\d+)?)+) \+(\d+)(?:,\d+)? \1(.*)$/s;

export function isCombinedDiff(text: string): boolean {
  return text.startsWith('diff --cc ') || text.includes('\ndiff --cc ') || text.startsWith('@@@');
}

/**
 * The files of a combined diff, as git writes one for a conflicted file: a
 * line carries one marker column a parent. A line with a "-" in any column
 * is not in the work-tree file; one with a "+" was added against some
 * parent; the rest is context. Lines are numbered in the work-tree file only.
 */
export function parseCombined(text: string): ParsedFile[] {
  const out: ParsedFile[] = [];
  let file: ParsedFile | null = null;
  let lines: DiffLine[] | null = null;
  let width = 0;
  let newNo = 0;
  const finish = () => {
    if (file && (file.hunks.length > 0 || file.binary)) out.push(file);
  };
  for (const line of text.split('\n')) {
    if (line.startsWith('diff --cc ') || line.startsWith('diff --combined ')) {
      finish();
      const path = line.slice(line.indexOf(' ', 'diff --'.length) + 1);
      file = { path, header: [line], hunks: [], binary: false, wholeOnly: null, combined: true };
      lines = null;
      continue;
    }
    if (!file) {
      if (!line.startsWith('@@@')) continue;
      file = { path: '', header: [], hunks: [], binary: false, wholeOnly: null, combined: true };
    }
    const f: ParsedFile = file;
    if (line.startsWith('Binary files')) f.binary = true;
    const m = line.startsWith('@@@') ? COMBINED_HEADER.exec(line) : null;
    if (m) {
      width = m[1].length - 1;
      newNo = Number(m[3]);
      const hunkLines: DiffLine[] = [];
      lines = hunkLines;
      f.hunks.push({
        header: line,
        section: m[4],
        oldStart: Number(/-(\d+)/.exec(m[2])![1]),
        newStart: newNo,
        get lines() {
          return hunkLines;
        },
        get size() {
          return hunkLines.length;
        },
        index: f.hunks.length,
        changes: 0,
      });
      continue;
    }
    if (!lines) {
      f.header.push(line);
      continue;
    }
    if (line.startsWith('\\')) {
      lines.push({ kind: 'nonewline', text: line.slice(1), oldNo: null, newNo: null, i: lines.length });
      continue;
    }
    const mark = line.slice(0, width);
    if (line === '' || mark.length < width || !/^[ +-]+$/.test(mark)) {
      if (line !== '') lines = null;
      continue;
    }
    const kind = mark.includes('-') ? 'del' : mark.includes('+') ? 'add' : 'ctx';
    const hunk = f.hunks[f.hunks.length - 1];
    if (kind !== 'ctx') hunk.changes++;
    lines.push({
      kind,
      text: line.slice(width),
      oldNo: null,
      newNo: kind === 'del' ? null : newNo++,
      i: lines.length,
      mark,
    });
  }
  finish();
  return out;
}

/** Any diff git answers for a working file: a combined one (a conflict) or a plain one. */
export function readDiff(text: string): ParsedFile[] {
  return isCombinedDiff(text) ? parseCombined(text) : parsePatch(text);
}

/** A conflict marker line of a conflicted file's text. */
export function isConflictMarker(text: string): boolean {
  return /^(<{7}|={7}|>{7}|\|{7})( |$)/.test(text);
}

type Emitted = { mark: ' ' | '-' | '+'; text: string; noEol: boolean; marker: string };

/**
 * The patch of one hunk, or of its picked lines, for `git apply`; null when
 * no changed line is taken. `reverse` builds it for an application in
 * reverse (unstage, discard): a line that is not picked keeps the form it has
 * in the version the patch is applied to.
 */
export function buildPatch(
  file: ParsedFile,
  hunk: Hunk,
  selected: ReadonlySet<number> | null | undefined,
  reverse: boolean,
): string | null {
  const emitted: Emitted[] = [];
  let oldCount = 0;
  let newCount = 0;
  let picked = 0;
  let last: Emitted | null = null;

  for (const l of hunk.lines) {
    if (l.kind === 'nonewline') {
      // The marker belongs to the line just before it in the hunk; when that
      // line was left out, so is its marker.
      if (last) {
        last.noEol = true;
        last.marker = l.text;
      }
      continue;
    }
    last = null;
    const taken = !selected || selected.has(l.i);
    let mark: ' ' | '-' | '+' | null;
    if (l.kind === 'ctx') mark = ' ';
    else if (l.kind === 'add') mark = taken ? '+' : reverse ? ' ' : null;
    else mark = taken ? '-' : reverse ? null : ' ';
    if (mark === null) continue;
    if (mark !== ' ') picked++;
    if (mark !== '+') oldCount++;
    if (mark !== '-') newCount++;
    last = { mark, text: l.text, noEol: false, marker: '' };
    emitted.push(last);
  }
  if (picked === 0) return null;

  // A marker says its line ends its side without a line break. Emit it only
  // where git would: after the last line of its side as emitted. A context
  // line that ends one side of the patch but not the other (an unpicked line
  // next to a last line without a newline) has a different line end on each
  // side: it goes as a removal and an addition, as git writes a newline
  // change. Elsewhere a marker would glue the next line onto this one.
  let lastOld = -1;
  let lastNew = -1;
  emitted.forEach((e, k) => {
    if (e.mark !== '+') lastOld = k;
    if (e.mark !== '-') lastNew = k;
  });
  const body: string[] = [];
  const line = (mark: string, e: Emitted, noEol: boolean) => {
    body.push(mark + e.text);
    if (noEol) body.push('\\' + e.marker);
  };
  emitted.forEach((e, k) => {
    const oldEnds = e.noEol && k === lastOld;
    const newEnds = e.noEol && k === lastNew;
    if (e.mark === '-') line('-', e, oldEnds);
    else if (e.mark === '+') line('+', e, newEnds);
    else if (oldEnds === newEnds) line(' ', e, oldEnds);
    else {
      line('-', e, oldEnds);
      line('+', e, newEnds);
    }
  });

  const head =
    file.header.length > 0
      ? file.header
      : [`diff --git a/${file.path} b/${file.path}`, `--- a/${file.path}`, `+++ b/${file.path}`];
  const hunkHeader = `@@ -${hunk.oldStart},${oldCount} +${hunk.newStart},${newCount} @@${hunk.section}`;
  return [...head, hunkHeader, ...body].join('\n') + '\n';
}

/** The `apply_patch` flags of each action of the diff view. */
export const APPLY_MODES = {
  stage: { reverse: false, cached: true },
  unstage: { reverse: true, cached: true },
  discard: { reverse: true, cached: false },
} as const;

export type ApplyMode = keyof typeof APPLY_MODES;
