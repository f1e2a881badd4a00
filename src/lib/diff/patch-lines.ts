// The lines a file's block shows in a many-file diff, and how each is styled.

export type PatchLineKind = 'hunk' | 'meta' | 'add' | 'del' | 'plain';

export interface PatchLine {
  text: string;
  kind: PatchLineKind;
}

/** Header lines a file block leaves out. */
export const HIDDEN_HEADER = ['diff ', 'index ', '--- ', '+++ '];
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
      if (HIDDEN_HEADER.some((p) => line.startsWith(p))) continue;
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
