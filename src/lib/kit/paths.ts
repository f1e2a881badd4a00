// Paths as the core gives them: relative to the repository, "/" between the
// pieces, no leading or trailing "/".

/** The last piece: "src/lib/a.ts" gives "a.ts". */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The folder without its closing "/": "src/lib/a.ts" gives "src/lib", a top-level path "". */
export function dirName(path: string): string {
  const at = path.lastIndexOf('/');
  return at < 0 ? '' : path.slice(0, at);
}

/**
 * Whether the core could not decode the name: it sends a name that is not
 * valid UTF-8 with U+FFFD in place of the bad bytes, and that text names no
 * file exactly, so nothing may be changed through it.
 */
export function isUndecodedPath(path: string): boolean {
  return path.includes('\uFFFD');
}

/** Why a row with such a name offers no changing action. */
export const UNDECODED_PATH_HINT = 'Name not valid UTF-8: read-only here';

/** Whether `p` is `path` or lies below it: "src" holds "src/a.ts", not "src2/a.ts". */
export function isAtOrBelow(p: string, path: string): boolean {
  return p === path || p.startsWith(path + '/');
}

/** `p` with its leading `from` replaced by `to` when it is `from` or lies below it, else null. */
export function movedPath(p: string, from: string, to: string): string | null {
  return isAtOrBelow(p, from) ? to + p.slice(from.length) : null;
}
