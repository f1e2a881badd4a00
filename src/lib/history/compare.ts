// The compare view's logic: its base, totals and labels.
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
