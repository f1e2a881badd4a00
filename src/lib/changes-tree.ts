// The changes list's groups, folder tree and visible rows, built from the
// stored status. Pure: the view virtualises the rows this module answers.
import type { FileEntry, Section, StatusResult } from './types';

export type ChangesLayout = 'flat' | 'tree';

export type GroupId = 'conflicts' | 'staged' | 'changes';

export interface ChangeGroup {
  id: GroupId;
  title: string;
  /** The status entries themselves, never copied: lists run to 100,000. */
  items: readonly FileEntry[];
  /** Items from this position on act in `rest`, those before in `section`. */
  split: number;
  section: Section;
  rest: Section;
  /** The section word of the group's folder keys. */
  folderSection: string;
}

export interface CNode {
  name: string;
  path: string;
  isDir: boolean;
  entry: FileEntry | null;
  /** Position of `entry` in the list the tree was built from (-1 for a folder). */
  index: number;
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
  const one = (
    id: GroupId,
    title: string,
    items: readonly FileEntry[],
    section: Section,
    folderSection: string,
  ): ChangeGroup => ({ id, title, items, split: items.length, section, rest: section, folderSection });
  const groups: ChangeGroup[] = [];
  if (status.conflicts.length > 0) {
    // Its own word, so a folder opened here does not open the same folder in Changes.
    groups.push(one('conflicts', 'Conflicts', status.conflicts, 'unstaged', 'conflicts'));
  }
  groups.push(one('staged', 'Staged', status.staged, 'staged', 'staged'));
  const changes = status.untracked.length === 0 ? status.unstaged : status.unstaged.concat(status.untracked);
  groups.push({
    ...one('changes', 'Changes', changes, 'unstaged', 'unstaged'),
    split: status.unstaged.length,
    rest: 'untracked',
  });
  return groups;
}

/** The section the row of the group's item at `index` acts in. */
export function sectionAt(group: ChangeGroup, index: number): Section {
  return index < group.split ? group.section : group.rest;
}

export function folderKey(group: ChangeGroup, path: string): string {
  return `${group.folderSection}:${path}`;
}

const collator = new Intl.Collator();

// Children are sorted when first read: with 100,000 files only the folders a
// user opens pay for the locale order. Counts and joined chains need no order.
class TreeNode implements CNode {
  files: number;
  // Files have neither table: a hundred thousand of them must stay cheap.
  dirs: Map<string, TreeNode> | null = null;
  // A file is its entry's position until a user opens its folder.
  leaves: Map<string, number> | null = null;
  private sorted: CNode[] | null = null;
  /** The name before any chain joined onto it: the sort key. */
  readonly first: string;

  constructor(
    public name: string,
    public path: string,
    readonly isDir: boolean,
    readonly entry: FileEntry | null,
    readonly index: number,
    private readonly source: readonly FileEntry[] | null = null,
  ) {
    this.first = name;
    this.files = isDir ? 0 : 1;
  }

  get children(): CNode[] {
    if (!this.sorted) {
      const dirs = this.dirs ? [...this.dirs.values()].sort(byName) : [];
      const src = this.source!;
      const leaves: TreeNode[] = [];
      if (this.leaves) {
        for (const [name, at] of this.leaves) leaves.push(new TreeNode(name, src[at].path, false, src[at], at));
        leaves.sort(byName);
      }
      this.sorted = dirs.concat(leaves);
    }
    return this.sorted;
  }
}

function countFiles(n: TreeNode): number {
  let files = n.leaves ? n.leaves.size : 0;
  if (n.dirs) for (const d of n.dirs.values()) files += countFiles(d);
  n.files = files;
  return files;
}

function byName(a: TreeNode, b: TreeNode): number {
  return collator.compare(a.first, b.first);
}

/**
 * The folder tree of one group's entries: the root's children, folders
 * before files, each level in the locale's order, single-folder chains joined
 * ("src/app/main") after sorting, so a joined folder keeps the place of its
 * first piece. A path met twice keeps its first entry. A file and a folder of
 * the same name (a file replaced by a folder) stay two nodes.
 */
export function buildTree(entries: readonly FileEntry[]): CNode[] {
  const root = new TreeNode('', '', true, null, -1, entries);
  for (let at = 0; at < entries.length; at++) {
    const p = entries[at].path;
    let cur = root;
    let from = 0;
    for (;;) {
      const cut = p.indexOf('/', from);
      const part = cut < 0 ? p.slice(from) : p.slice(from, cut);
      if (cut < 0) {
        const leaves = (cur.leaves ??= new Map());
        if (!leaves.has(part)) leaves.set(part, at);
        break;
      }
      const dirs = (cur.dirs ??= new Map());
      let next = dirs.get(part);
      if (!next) {
        next = new TreeNode(part, p.slice(0, cut), true, null, -1, entries);
        dirs.set(part, next);
      }
      cur = next;
      from = cut + 1;
    }
  }
  countFiles(root);
  // Join single-folder chains below the root.
  const todo: TreeNode[] = root.dirs ? [...root.dirs.values()] : [];
  while (todo.length > 0) {
    const n = todo.pop()!;
    while (n.dirs?.size === 1 && !n.leaves) {
      const only: TreeNode = n.dirs.values().next().value!;
      n.name = `${n.name}/${only.name}`;
      n.path = only.path;
      n.dirs = only.dirs;
      n.leaves = only.leaves;
    }
    if (n.dirs) for (const d of n.dirs.values()) todo.push(d);
  }
  return root.children;
}

export type ChangeRow =
  | { kind: 'dir'; group: GroupId; key: string; node: CNode; depth: number; open: boolean }
  | { kind: 'file'; group: GroupId; entry: FileEntry; section: Section; depth: number };

/** One row of the whole list: group headers, their empty texts, folders and files. */
export type ListRow =
  { kind: 'group'; group: ChangeGroup } | { kind: 'empty'; group: GroupId; text: string } | ChangeRow;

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
 * file in status order (the view shows the directory part, `splitPath`); in
 * the tree layout the folders, and the children of the open ones, depth
 * first (the view shows the base name).
 */
export function groupRows(group: ChangeGroup, layout: ChangesLayout, expanded: ReadonlySet<string>): ChangeRow[] {
  if (layout === 'flat') {
    return group.items.map((entry, i) => ({
      kind: 'file',
      group: group.id,
      entry,
      section: sectionAt(group, i),
      depth: 0,
    }));
  }
  const rows: ChangeRow[] = [];
  const walk = (nodes: CNode[], depth: number) => {
    for (const n of nodes) {
      if (n.isDir) {
        const key = folderKey(group, n.path);
        const open = expanded.has(key);
        rows.push({ kind: 'dir', group: group.id, key, node: n, depth, open });
        if (open) walk(n.children, depth + 1);
      } else if (n.entry) {
        rows.push({ kind: 'file', group: group.id, entry: n.entry, section: sectionAt(group, n.index), depth });
      }
    }
  };
  walk(buildTree(group.items), 0);
  return rows;
}

const EMPTY: Record<GroupId, string> = { conflicts: '', staged: 'Nothing staged', changes: 'No changes' };

/**
 * Every row of the list in order, for a virtualised view: each group's header,
 * then its rows or its empty text. Null (no status stored) gives no rows: the
 * view shows "Loading…".
 */
export function listRows(status: StatusResult | null, layout: ChangesLayout, expanded: ReadonlySet<string>): ListRow[] {
  if (!status) return [];
  const out: ListRow[] = [];
  for (const group of changeGroups(status)) {
    out.push({ kind: 'group', group });
    if (group.items.length === 0) out.push({ kind: 'empty', group: group.id, text: EMPTY[group.id] });
    else for (const row of groupRows(group, layout, expanded)) out.push(row);
  }
  return out;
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

/**
 * What "Stage all" hands to "stage_path", one call each in order. Without
 * conflicts the repository root stages exactly the listed paths in one git
 * run (a hundred thousand files would otherwise be as many runs); with
 * conflicts each listed path alone, so the conflicted ones stay unresolved.
 */
export function stageAllPaths(status: StatusResult): string[] {
  if (status.unstaged.length + status.untracked.length === 0) return [];
  if (status.conflicts.length === 0) return ['.'];
  return [...status.unstaged, ...status.untracked].map((e) => e.path);
}
