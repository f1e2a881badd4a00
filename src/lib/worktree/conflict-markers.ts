// Conflict markers left in a file: staging such a file marks the conflict
// resolved, and the next continue would commit the markers.
import type { FileEntry } from '../core/types';

/**
 * Whether the text holds a conflict as git writes it: a line starting
 * "<<<<<<< ", later a line "=======", later a line starting ">>>>>>> ".
 * Line ends may be LF or CRLF.
 */
export function hasConflictMarkers(text: string): boolean {
  let stage = 0;
  let at = 0;
  while (at <= text.length) {
    let end = text.indexOf('\n', at);
    if (end < 0) end = text.length;
    const line = text.charCodeAt(end - 1) === 13 ? text.slice(at, end - 1) : text.slice(at, end);
    if (stage === 0 && line.startsWith('<<<<<<< ')) stage = 1;
    else if (stage === 1 && line === '=======') stage = 2;
    else if (stage === 2 && line.startsWith('>>>>>>> ')) return true;
    at = end + 1;
  }
  return false;
}

export function markersQuestion(path: string): string {
  return `${path} still holds conflict markers. Stage it anyway?`;
}

/** The conflicted paths that staging `paths` would take along: each path
 * itself, the files below a folder, and every one for the root ("."). */
export function conflictsUnder(paths: readonly string[], conflicts: readonly FileEntry[]): string[] {
  const roots = paths.map((p) => p.replace(/\/+$/, ''));
  const under = (file: string) => roots.some((r) => r === '.' || file === r || file.startsWith(`${r}/`));
  return conflicts.map((e) => e.path).filter(under);
}
