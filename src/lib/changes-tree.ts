// The changes list's groups, folder tree and visible rows, built from the
// stored status. Pure: the view virtualises the rows this module answers.
import type { FileEntry, Section, StatusResult } from './types';

export type ChangesLayout = 'flat' | 'tree';

/** A status entry with the section its row acts in. */
export type Change = FileEntry & { section: Section };

export type GroupId = 'conflicts' | 'staged' | 'changes';

export interface ChangeGroup {
  id: GroupId;
  title: string;
  items: Change[];
  /** The section word of the group's folder keys. */
  folderSection: string;
}

export interface CNode {
  name: string;
  path: string;
  isDir: boolean;
  entry: Change | null;
  children: CNode[];
  /** Files below a folder (1 for a file). */
  files: number;
}

export const STATUS_LABEL: Record<string, string> = {
  M: 'modified',
  A: 'added',
  D: 'deleted',
  R: 'renamed',
  C: 'copied',
  T: 'typechange',
  U: 'conflict',
  '?': 'untracked (new file)',
};

export type GlyphTone = 'amber' | 'green' | 'red' | 'blue' | 'plain';

const TONE: Record<string, GlyphTone> = {
  M: 'amber',
  A: 'green',
  '?': 'green',
  D: 'red',
  U: 'red',
  R: 'blue',
  C: 'blue',
  T: 'blue',
};

export function statusGlyph(status: string): { glyph: string; label: string; tone: GlyphTone } {
  return {
    glyph: status === '?' ? '+' : status,
    label: STATUS_LABEL[status] ?? status,
    tone: TONE[status] ?? 'plain',
  };
}

/** The groups of the list, in order; Conflicts only when there are any. */
export function changeGroups(status: StatusResult): ChangeGroup[] {
  const tag = (list: FileEntry[], section: Section): Change[] => list.map((e) => ({ ...e, section }));
  const groups: ChangeGroup[] = [];
  if (status.conflicts.length > 0) {
    // Its own word, so a folder opened here does not open the same folder in Changes.
    groups.push({ id: 'conflicts', title: 'Conflicts', items: tag(status.conflicts, 'unstaged'), folderSection: 'conflicts' });
  }
  groups.push({ id: 'staged', title: 'Staged', items: tag(status.staged, 'staged'), folderSection: 'staged' });
  groups.push({
    id: 'changes',
    title: 'Changes',
    items: [...tag(status.unstaged, 'unstaged'), ...tag(status.untracked, 'untracked')],
    folderSection: 'unstaged',
  });
  return groups;
}

export function folderKey(group: ChangeGroup, path: string): string {
  return `${group.folderSection}:${path}`;
}

const collator = new Intl.Collator();

interface Building extends CNode {
  dirs: Map<string, Building>;
  leaves: Map<string, Building>;
}

function node(name: string, path: string, isDir: boolean, entry: Change | null): Building {
  return { name, path, isDir, entry, children: [], files: 0, dirs: new Map(), leaves: new Map() };
}

/**
 * The folder tree of one group's entries: the root's children, folders
 * before files, each level in the locale's order, single-folder chains joined
 * ("src/app/main"). A path met twice keeps its first entry. A file and a
 * folder of the same name (a file replaced by a folder) stay two nodes.
 */
export function buildTree(entries: readonly Change[]): CNode[] {
  const root = node('', '', true, null);
  for (const e of entries) {
    const parts = e.path.split('/');
    let cur = root;
    for (let i = 0; i < parts.length; i++) {
      const last = i === parts.length - 1;
      const table = last ? cur.leaves : cur.dirs;
      let next = table.get(parts[i]);
      if (!next) {
        next = node(parts[i], parts.slice(0, i + 1).join('/'), !last, last ? e : null);
        table.set(parts[i], next);
      }
      cur = next;
    }
  }
  return finish(root).children;
}

function finish(n: Building): CNode {
  const dirs = [...n.dirs.values()].map(finish).sort(byName);
  const files = [...n.leaves.values()].map(finish).sort(byName);
  const out: CNode = { name: n.name, path: n.path, isDir: n.isDir, entry: n.entry, children: [...dirs, ...files], files: 0 };
  out.files = n.isDir ? out.children.reduce((sum, c) => sum + c.files, 0) : 1;
  // Join below the root only: the root has an empty name.
  while (out.name !== '' && out.isDir && out.children.length === 1 && out.children[0].isDir) {
    const only = out.children[0];
    out.name = `${out.name}/${only.name}`;
    out.path = only.path;
    out.children = only.children;
  }
  return out;
}

function byName(a: CNode, b: CNode): number {
  return collator.compare(a.name, b.name);
}

export type ChangeRow =
  | { kind: 'dir'; key: string; node: CNode; depth: number; open: boolean }
  | { kind: 'file'; change: Change; depth: number; name: string; dir: string };

/** Directory part (with its trailing "/") and base name of a path. */
export function splitPath(path: string): { dir: string; base: string } {
  const at = path.lastIndexOf('/');
  return at < 0 ? { dir: '', base: path } : { dir: path.slice(0, at + 1), base: path.slice(at + 1) };
}

/** The last "/" piece of a rename's source, shown before the arrow. */
export function renameSource(change: FileEntry): string | null {
  return change.orig_path ? splitPath(change.orig_path).base : null;
}

/**
 * The rows of one group as the list shows them: in the flat layout one row a
 * file in status order; in the tree layout the folders, and the children of
 * the open ones, depth first.
 */
export function groupRows(group: ChangeGroup, layout: ChangesLayout, expanded: ReadonlySet<string>): ChangeRow[] {
  const rows: ChangeRow[] = [];
  if (layout === 'flat') {
    for (const change of group.items) {
      const { dir, base } = splitPath(change.path);
      rows.push({ kind: 'file', change, depth: 0, name: base, dir });
    }
    return rows;
  }
  const walk = (nodes: CNode[], depth: number) => {
    for (const n of nodes) {
      if (n.isDir) {
        const key = folderKey(group, n.path);
        const open = expanded.has(key);
        rows.push({ kind: 'dir', key, node: n, depth, open });
        if (open) walk(n.children, depth + 1);
      } else if (n.entry) {
        rows.push({ kind: 'file', change: n.entry, depth, name: n.name, dir: '' });
      }
    }
  };
  walk(buildTree(group.items), 0);
  return rows;
}

/** The expanded-folder list with the key toggled (appended when absent). */
export function toggledKeys(keys: readonly string[], key: string): string[] {
  return keys.includes(key) ? keys.filter((k) => k !== key) : [...keys, key];
}

/** The question asked before discarding a file of the list. */
export function discardQuestion(path: string, section: Section): string {
  const what = section === 'untracked' ? 'Delete untracked file' : 'Discard changes to';
  return `${what}\n\n${path}\n\nThis cannot be undone.`;
}
