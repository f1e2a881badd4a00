// Pieces of the commit detail and file history rows.

import { STATUS_LABEL } from '../worktree/changes-tree';
import { baseName, dirName } from '../kit/paths';

// The same words as the changes list; a commit's files never carry U or ?.
export { STATUS_LABEL };

export function statusLabel(letter: string): string {
  return STATUS_LABEL[letter] ?? letter;
}

/** The theme colour of a status letter, or null for plain text. */
export function statusColor(letter: string): string | null {
  switch (letter) {
    case 'M':
    case 'T':
      return 'var(--amber)';
    case 'A':
      return 'var(--green)';
    case 'D':
      return 'var(--red)';
    case 'R':
    case 'C':
      return 'var(--blue)';
    default:
      return null;
  }
}

/** A changed path's name in three parts: the old name's last piece (renames
 * and copies), the folder with its closing "/", and the last piece. */
export function fileNameParts(
  path: string,
  origPath: string | null,
): { from: string | null; dir: string; name: string } {
  const dir = dirName(path);
  return { from: origPath ? baseName(origPath) : null, dir: dir === '' ? '' : `${dir}/`, name: baseName(path) };
}

export function changedFilesLabel(n: number): string {
  return `${n} changed file${n === 1 ? '' : 's'}`;
}

export function historyFooter(n: number): string {
  return `${n} commit${n === 1 ? '' : 's'} · follows renames`;
}
