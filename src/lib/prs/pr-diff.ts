// The rows of a pull request's diff as one list of equal rows: each file is a
// header two rows high, then its lines with their old and new numbers.
import { patchLines, type PatchLineKind } from '../history/compare';
import type { PrFile } from '../core/types';

export type PrDiffRow =
  | { kind: 'head'; file: number }
  | { kind: 'head-end'; file: number }
  | { kind: 'line'; file: number; line: PatchLineKind; text: string; old: number | null; new: number | null };

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

export function prDiffRows(files: readonly PrFile[]): PrDiffRow[] {
  const rows: PrDiffRow[] = [];
  files.forEach((f, file) => {
    rows.push({ kind: 'head', file }, { kind: 'head-end', file });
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
  });
  return rows;
}
