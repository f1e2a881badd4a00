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
