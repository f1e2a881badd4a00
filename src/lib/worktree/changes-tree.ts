// The changes list's groups, folder tree and visible rows, built from the
// stored status. Pure: the view virtualises the rows this module answers.
import type { FileEntry, Section, StatusResult } from '../core/types';
import { baseName, dirName } from '../kit/paths';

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

// Groups already made, by the stored status they come from: the same status
// gives the same item lists, so their trees are built once.
const groupsOf = new WeakMap<StatusResult, ChangeGroup[]>();

/** The groups of the list, in order; Conflicts only when there are any. */
export function changeGroups(status: StatusResult): ChangeGroup[] {
  let groups = groupsOf.get(status);
  if (!groups) groupsOf.set(status, (groups = makeGroups(status)));
  return groups;
}

function makeGroups(status: StatusResult): ChangeGroup[] {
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

/** Whether the status lists `path` in `section` (a conflict counts as unstaged). */
export function inSection(status: StatusResult, path: string, section: Section): boolean {
  const has = (list: readonly { path: string }[]) => list.some((e) => e.path === path);
  switch (section) {
    case 'untracked':
      return has(status.untracked);
    case 'unstaged':
      return has(status.unstaged) || has(status.conflicts);
    case 'staged':
      return has(status.staged);
  }
}

/** The changes-list section a working file is in, or null for a clean file
 * (or no status read yet). A file both staged and changed again shows its
 * unstaged side. */
export function sectionForStatus(status: StatusResult | null, path: string): Section | null {
  if (!status) return null;
  return SECTION_ORDER.find((section) => inSection(status, path, section)) ?? null;
}

const SECTION_ORDER: readonly Section[] = ['untracked', 'unstaged', 'staged'];

/** The section the row of the group's item at `index` acts in. */
export function sectionAt(group: ChangeGroup, index: number): Section {
  return index < group.split ? group.section : group.rest;
}

export function folderKey(group: ChangeGroup, path: string): string {
  return `${group.folderSection}:${path}`;
}

const collator = new Intl.Collator();

// A folder knows only which entries lie below it; its children are found,
// joined and sorted when first read. With 100,000 files only the folders a
// user opens pay for their levels.
class TreeNode implements CNode {
  private kids: TreeNode[] | null = null;
  /** The name before any chain joined onto it: the sort key. */
  readonly first: string;

  constructor(
    public name: string,
    public path: string,
    readonly isDir: boolean,
    readonly entry: FileEntry | null,
    readonly index: number,
    private readonly source: readonly FileEntry[],
    /** Positions in `source` of the paths below this folder, in list order. */
    private readonly below: readonly number[],
  ) {
    this.first = name;
  }

  private count = -1;

  get files(): number {
    if (!this.isDir) return 1;
    if (this.count < 0) this.count = distinct(this.source, this.below);
    return this.count;
  }

  get children(): CNode[] {
    if (!this.isDir) return [];
    if (!this.kids) this.kids = levelOf(this.source, this.below, this.path === '' ? 0 : this.path.length + 1);
    return this.kids;
  }
}

// How many different paths the positions hold. Status lists come sorted, so
// a list in strictly rising order needs no set to know it has no repeats.
function distinct(src: readonly FileEntry[], below: readonly number[]): number {
  let rising = true;
  for (let k = 1; k < below.length && rising; k++) rising = src[below[k - 1]].path < src[below[k]].path;
  if (rising) return below.length;
  const seen = new Set<string>();
  for (const at of below) seen.add(src[at].path);
  return seen.size;
}

function byName(a: TreeNode, b: TreeNode): number {
  return collator.compare(a.first, b.first);
}

// The one next piece that every path below shares, when none of them ends
// here: the folder is a chain link that joins onto it.
function soleFolder(src: readonly FileEntry[], below: readonly number[], from: number): string | null {
  let piece: string | null = null;
  for (const at of below) {
    const p = src[at].path;
    const cut = p.indexOf('/', from);
    if (cut < 0) return null;
    if (piece === null) piece = p.slice(from, cut);
    else if (cut - from !== piece.length || !p.startsWith(piece, from)) return null;
  }
  return piece;
}

// One level of the tree: the folders and files directly below the prefix of
// length `from`, folders first, each part in the locale order, chains joined.
function levelOf(src: readonly FileEntry[], below: readonly number[], from: number): TreeNode[] {
  const dirs = new Map<string, number[]>();
  const files = new Map<string, number>();
  // Paths of one folder mostly come together: reuse the last piece's list.
  let lastPiece = '';
  let lastList: number[] | null = null;
  for (const at of below) {
    const p = src[at].path;
    const cut = p.indexOf('/', from);
    if (cut < 0) {
      const name = p.slice(from);
      if (!files.has(name)) files.set(name, at);
      continue;
    }
    if (lastList && cut - from === lastPiece.length && p.startsWith(lastPiece, from)) {
      lastList.push(at);
      continue;
    }
    lastPiece = p.slice(from, cut);
    let list = dirs.get(lastPiece);
    if (!list) dirs.set(lastPiece, (list = []));
    list.push(at);
    lastList = list;
  }
  const folders: TreeNode[] = [];
  for (const [name, list] of dirs) {
    const n = new TreeNode(name, src[list[0]].path.slice(0, from + name.length), true, null, -1, src, list);
    for (let piece = soleFolder(src, list, n.path.length + 1); piece !== null;) {
      n.name = `${n.name}/${piece}`;
      n.path = `${n.path}/${piece}`;
      piece = soleFolder(src, list, n.path.length + 1);
    }
    folders.push(n);
  }
  folders.sort(byName);
  const leaves: TreeNode[] = [];
  for (const [name, at] of files) leaves.push(new TreeNode(name, src[at].path, false, src[at], at, src, []));
  leaves.sort(byName);
  return folders.concat(leaves);
}

// Trees already built, by the list they were built from: opening a folder
// rebuilds the rows, not the levels read before.
const trees = new WeakMap<readonly FileEntry[], CNode[]>();

/**
 * The folder tree of one group's entries: the root's children, folders
 * before files, each level in the locale's order, single-folder chains joined
 * ("src/app/main") after sorting, so a joined folder keeps the place of its
 * first piece. A path met twice keeps its first entry. A file and a folder of
 * the same name (a file replaced by a folder) stay two nodes. Levels below
 * the root are built when first read.
 */
export function buildTree(entries: readonly FileEntry[]): CNode[] {
  const known = trees.get(entries);
  if (known) return known;
  const below = Array.from({ length: entries.length }, (_, at) => at);
  const nodes = levelOf(entries, below, 0);
  trees.set(entries, nodes);
  return nodes;
}

export type ChangeRow =
  | { kind: 'dir'; group: GroupId; key: string; node: CNode; depth: number; open: boolean }
  | { kind: 'file'; group: GroupId; entry: FileEntry; section: Section; depth: number };

/** One row of the whole list: group headers, their empty texts, folders and files. */
export type ListRow =
  { kind: 'group'; group: ChangeGroup } | { kind: 'empty'; group: GroupId; text: string } | ChangeRow;

/** Directory part (with its trailing "/") and base name of a path. */
export function splitPath(path: string): { dir: string; base: string } {
  const dir = dirName(path);
  return { dir: dir === '' ? '' : `${dir}/`, base: baseName(path) };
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
