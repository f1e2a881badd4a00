// The compare view's logic: totals, labels and the lines of each file block.
import type { DiffFile, StatusResult } from '../core/types';

/** The base of a comparison with the current branch: the status's branch, or "HEAD" without one. */
export function compareBase(status: StatusResult | null | undefined): string {
  if (!status || status.detached || !status.branch) return 'HEAD';
  return status.branch;
}

export function compareTotals(files: readonly DiffFile[]): { additions: number; deletions: number } {
  let additions = 0;
  let deletions = 0;
  for (const f of files) {
    additions += f.additions;
    deletions += f.deletions;
  }
  return { additions, deletions };
}

/** "1 file changed", "3 files changed". */
export function filesChangedLabel(n: number): string {
  return `${n} file${n === 1 ? '' : 's'} changed`;
}

export type PatchLineKind = 'hunk' | 'meta' | 'add' | 'del' | 'plain';

export interface PatchLine {
  text: string;
  kind: PatchLineKind;
}

/** Header lines a file block leaves out. */
export const HIDDEN_HEADER = ['diff ', 'index ', '--- ', '+++ '];
const HIDDEN = HIDDEN_HEADER;
const META = ['+++', '---', 'diff ', 'index ', 'new file', 'deleted file', 'rename '];

/** The lines a file block shows. Header lines (before the first "@@") named
 * "diff ", "index ", "--- " or "+++ " are left out; inside a hunk every line
 * is content, so a removed "-- comment" or an added "++x" stays and keeps its
 * colour. The patch's final line feed leaves one empty line, shown as a blank. */
export function patchLines(patch: string): PatchLine[] {
  const out: PatchLine[] = [];
  let inHunks = false;
  for (const line of patch.split('\n')) {
    if (line.startsWith('@@')) {
      inHunks = true;
      out.push({ text: line, kind: 'hunk' });
      continue;
    }
    if (!inHunks) {
      if (HIDDEN.some((p) => line.startsWith(p))) continue;
      if (META.some((p) => line.startsWith(p))) {
        out.push({ text: line, kind: 'meta' });
        continue;
      }
    }
    const kind: PatchLineKind = line.startsWith('+') ? 'add' : line.startsWith('-') ? 'del' : 'plain';
    out.push({ text: line === '' ? ' ' : line, kind });
  }
  return out;
}
