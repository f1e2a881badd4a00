// A fake work tree behind the file commands, for the explorer's actions: the
// files and folders of each repository in memory, the core's refusals with
// its own texts, and `list_tree` answered from what is on the fake disk.
import type { TreeFile } from '../core/types';
import type { FakeShell } from './testing';

export interface FakeDisk {
  // Per repository path: every file and every folder, as relative paths.
  files: Map<string, Set<string>>;
  dirs: Map<string, Set<string>>;
  // The file commands that reached the disk, in order.
  changes: string[];
}

// The core's plain messages travel as kind "parse", read after its prefix.
export const coreText = (text: string) => `Could not parse git output: ${text}`;
const refuse = (text: string) => ({ kind: 'parse', message: coreText(text) });

// The core's check of a path it writes (validate_repo_write_path).
function checkPath(p: string): void {
  if (p.trim() === '') throw refuse('empty repository path');
  if (p.startsWith('/')) throw refuse('absolute paths are not allowed here');
  if (p.split('/').includes('..')) throw refuse('paths must stay inside the repository');
  if (p.split('/').some((c) => c.toLowerCase() === '.git')) throw refuse('refusing to modify the .git directory');
}

// And of the name of a new entry.
function checkNewPath(p: string): void {
  checkPath(p);
  if (p.endsWith('/')) throw refuse(`'${p}' is not a valid name: it ends in "/"`);
  if (p.split('/').some((c) => c === '' || c === '.'))
    throw refuse(`'${p}' is not a valid name: it holds an empty or "." part`);
}

const parentOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');
const under = (p: string, path: string) => p === path || p.startsWith(path + '/');

function copyName(p: string, n: number): string {
  const parent = parentOf(p);
  const name = p.slice(parent ? parent.length + 1 : 0);
  const dot = name.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot + 1)] : [name, null];
  const base = `${stem}${n === 1 ? ' copy' : ` copy ${n}`}${ext === null ? '' : `.${ext}`}`;
  return parent ? `${parent}/${base}` : base;
}

/** Installs the file commands on the shell, over `files` per repository path. */
export function installFakeDisk(shell: FakeShell, files: Record<string, string[]>): FakeDisk {
  const disk: FakeDisk = { files: new Map(), dirs: new Map(), changes: [] };
  const addDirs = (repo: string, p: string) => {
    for (let d = parentOf(p); d !== ''; d = parentOf(d)) disk.dirs.get(repo)!.add(d);
  };
  for (const [repo, list] of Object.entries(files)) {
    disk.files.set(repo, new Set(list));
    disk.dirs.set(repo, new Set());
    for (const f of list) addDirs(repo, f);
  }
  const of = (a: Record<string, unknown>) => {
    const repo = a.repoPath as string;
    return { repo, files: disk.files.get(repo)!, dirs: disk.dirs.get(repo)! };
  };
  const exists = (w: ReturnType<typeof of>, p: string) => w.files.has(p) || w.dirs.has(p);
  const hasFolder = (w: ReturnType<typeof of>, p: string) => p === '' || w.dirs.has(p);

  shell.answers['create_file'] = (a) => {
    const w = of(a);
    const p = a.path as string;
    checkNewPath(p);
    if (exists(w, p)) throw refuse(`'${p}' already exists`);
    if (!hasFolder(w, parentOf(p))) throw refuse('No such file or directory');
    w.files.add(p);
    disk.changes.push(`create_file ${p}`);
    return null;
  };
  shell.answers['create_dir'] = (a) => {
    const w = of(a);
    const p = a.path as string;
    checkNewPath(p);
    if (exists(w, p)) throw refuse(`'${p}' already exists`);
    w.dirs.add(p);
    addDirs(w.repo, p);
    disk.changes.push(`create_dir ${p}`);
    return null;
  };
  shell.answers['rename_path'] = (a) => {
    const w = of(a);
    const [from, to] = [a.from as string, a.to as string];
    checkPath(from);
    checkNewPath(to);
    if (!exists(w, from)) throw refuse(`'${from}' no longer exists`);
    if (exists(w, to)) throw refuse(`'${to}' already exists`);
    for (const set of [w.files, w.dirs]) {
      for (const p of [...set].filter((p) => under(p, from))) {
        set.delete(p);
        set.add(to + p.slice(from.length));
      }
    }
    addDirs(w.repo, to);
    disk.changes.push(`rename_path ${from} ${to}`);
    return null;
  };
  shell.answers['delete_path'] = (a) => {
    const w = of(a);
    const p = a.path as string;
    checkPath(p);
    if (!exists(w, p)) throw refuse(`'${p}' no longer exists`);
    for (const set of [w.files, w.dirs]) for (const q of [...set].filter((q) => under(q, p))) set.delete(q);
    disk.changes.push(`delete_path ${p}`);
    return null;
  };
  shell.answers['duplicate_path'] = (a) => {
    const w = of(a);
    const p = a.path as string;
    checkPath(p);
    if (!exists(w, p)) throw refuse(`'${p}' no longer exists`);
    let n = 1;
    while (exists(w, copyName(p, n))) n++;
    const copy = copyName(p, n);
    for (const set of [w.files, w.dirs])
      for (const q of [...set].filter((q) => under(q, p))) set.add(copy + q.slice(p.length));
    disk.changes.push(`duplicate_path ${p}`);
    return copy;
  };
  // Git lists files only: an empty folder is not in the tree.
  shell.answers['list_tree'] = (a): TreeFile[] =>
    [...of(a).files].sort().map((path) => ({ path, status: 'clean', ignored: false, is_dir: false }));
  return disk;
}
