// The rows of a pull request's diff as one list of equal rows: each file is a
// header two rows high, then its lines with their old and new numbers.
import { patchLines, type PatchLineKind } from '../history/compare';
import type { PrFile } from '../core/types';

export type PrDiffRow =
  | { kind: 'head'; file: number }
  | { kind: 'head-end'; file: number }
  | { kind: 'line'; file: number; line: PatchLineKind; text: string; old: number | null; new: number | null };

/** The rows of a diff, each file's made the first time one of them is asked
 * for: a large pull request's first screen pays for the files it shows. */
export interface PrDiff {
  count: number;
  /** The rows [start, end). */
  rowsAt(start: number, end: number): PrDiffRow[];
  /** The index of the file row `index` belongs to. */
  fileAt(index: number): number;
}

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

/** How many lines `patchLines` gives for `patch`, without making them: the
 * header before the first hunk is read as it does, the rest is counted. */
function lineCount(patch: string): number {
  let first = 0;
  if (!patch.startsWith('@@')) {
    const at = patch.indexOf('\n@@');
    if (at < 0) return patchLines(patch).length;
    first = at + 1;
  }
  let n = first > 0 ? patchLines(patch.slice(0, first - 1)).length : 0;
  for (let i = first; i >= 0; i = patch.indexOf('\n', i + 1)) n++;
  return n;
}

function fileRows(f: PrFile, file: number): PrDiffRow[] {
  const rows: PrDiffRow[] = [
    { kind: 'head', file },
    { kind: 'head-end', file },
  ];
  let oldNo = 0;
  let newNo = 0;
  for (const l of patchLines(f.patch)) {
    let o: number | null = null;
    let n: number | null = null;
    if (l.kind === 'hunk') {
      const m = HUNK.exec(l.text);
      oldNo = m ? Number(m[1]) : 0;
      newNo = m ? Number(m[2]) : 0;
    } else if (l.kind === 'add') n = newNo++;
    else if (l.kind === 'del') o = oldNo++;
    else if (l.kind === 'plain' && oldNo > 0 && !l.text.startsWith('\\') && l.text !== ' ') {
      o = oldNo++;
      n = newNo++;
    }
    rows.push({ kind: 'line', file, line: l.kind, text: l.text, old: o, new: n });
  }
  return rows;
}

export function prDiff(files: readonly PrFile[]): PrDiff {
  // starts[i] is the row of file i's header; starts[files.length] the count.
  const starts = new Array<number>(files.length + 1);
  starts[0] = 0;
  for (let i = 0; i < files.length; i++) starts[i + 1] = starts[i] + 2 + lineCount(files[i].patch);
  const made: (PrDiffRow[] | undefined)[] = [];
  const count = starts[files.length];

  function fileAt(index: number): number {
    let lo = 0;
    let hi = files.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= index) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  function rowsAt(start: number, end: number): PrDiffRow[] {
    const out: PrDiffRow[] = [];
    end = Math.min(end, count);
    for (let file = start < end ? fileAt(start) : files.length; file < files.length && starts[file] < end; file++) {
      const rows = (made[file] ??= fileRows(files[file], file));
      const from = Math.max(start, starts[file]) - starts[file];
      const to = Math.min(end, starts[file + 1]) - starts[file];
      for (let i = from; i < to; i++) out.push(rows[i]);
    }
    return out;
  }

  return { count, rowsAt, fileAt };
}

export function prDiffRows(files: readonly PrFile[]): PrDiffRow[] {
  const diff = prDiff(files);
  return diff.rowsAt(0, diff.count);
}
