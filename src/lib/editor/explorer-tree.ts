// The project explorer's folder tree, built from the flat file list the core
// answers. Pure: one build per (tree, ignored toggle, pending folders) sorts
// every level once and lays the nodes out depth first; the filter and the
// visible rows are read off that layout, so a keystroke or an opened folder
// never sorts or allocates a node again.
import type { TreeFile } from '../core/types';

export interface Node {
  name: string;
  path: string;
  isDir: boolean;
  /** "clean" for every folder. */
  status: string;
  children: Node[];
  ignored: boolean;
  /** A folder Git reported whole as ignored: its content was never listed, so it is a leaf. */
  isBulkIgnored: boolean;
  /** A folder Git reported whole (ignored, or an untracked nested repository): a leaf. */
  unlisted: boolean;
  /** File nodes anywhere below a folder (1 for a file); bulk-ignored folders add nothing. */
  files: number;
  /** A file whose status is not "clean", or a folder with one below. */
  changed: boolean;
}

export interface ExplorerTree {
  root: Node;
  /** Every node but the root, depth first, each level in display order. */
  order: Node[];
  depth: Uint16Array;
  /** Position in `order` of each node's parent (-1 for a top-level node). */
  parent: Int32Array;
  /** Position just past each node's subtree in `order`. */
  end: Int32Array;
  /** Folders of the pending list: a filter matches them by their own path. */
  pending: Uint8Array;
  /** Lower-cased paths, made on the first filter. */
  lower: string[] | null;
}

/** The nodes a filter keeps, with the counts and changes of what it keeps. */
export interface ExplorerFilter {
  query: string;
  shown: Uint8Array;
  files: Int32Array;
  changed: Uint8Array;
}

/** One visible row, made only for the rows in view. */
export interface ExplorerRow {
  node: Node;
  depth: number;
  open: boolean;
  files: number;
  changed: boolean;
}

// One collator for the page's life, at base strength: letter case and
// accents compare equal, and equal names keep the list's order (sorts are stable).
const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Compares two names as the explorer orders them. */
export const compareNames = (a: string, b: string): number => collator.compare(a, b);

function makeNode(name: string, path: string, isDir: boolean): Node {
  return {
    name,
    path,
    isDir,
    status: 'clean',
    children: [],
    ignored: false,
    isBulkIgnored: false,
    unlisted: false,
    files: 0,
    changed: false,
  };
}

const trimSlashes = (p: string) => p.replace(/^\/+|\/+$/g, '');

/**
 * Builds the tree: folders made from the paths (ancestors first, each
 * appended to its parent as first met), ignored entries left out unless
 * `showIgnored`, a node for every pending folder not listed yet, then each
 * level sorted (folders first, names by the collator, ties in list order).
 */
export function buildExplorerTree(
  tree: readonly TreeFile[],
  showIgnored: boolean,
  pendingDirs: readonly string[],
): ExplorerTree {
  const root = makeNode('', '', true);
  const dirs = new Map<string, Node>([['', root]]);
  const dirOf = (path: string): Node => {
    let d = dirs.get(path);
    if (d) return d;
    const cut = path.lastIndexOf('/');
    const parent = dirOf(cut < 0 ? '' : path.slice(0, cut));
    d = makeNode(path.slice(cut + 1), path, true);
    parent.children.push(d);
    dirs.set(path, d);
    return d;
  };
  // Entries of one folder come together: the last folder serves the next.
  let lastDir = '';
  let last = root;
  for (const e of tree) {
    if (e.ignored && !showIgnored) continue;
    const cut = e.path.lastIndexOf('/');
    const dir = cut < 0 ? '' : e.path.slice(0, cut);
    if (dir !== lastDir) {
      last = dirOf(dir);
      lastDir = dir;
    }
    const n = makeNode(e.path.slice(cut + 1), e.path, e.is_dir);
    n.status = e.status;
    n.ignored = e.ignored;
    // Git also reports an untracked nested repository as one folder: it is
    // not ignored, only not listed.
    n.isBulkIgnored = e.is_dir && e.ignored;
    n.unlisted = e.is_dir;
    last.children.push(n);
    if (e.is_dir && !dirs.has(e.path)) dirs.set(e.path, n);
  }
  const pendingSet = new Set<string>();
  for (const raw of pendingDirs) {
    const p = trimSlashes(raw);
    if (p === '') continue;
    pendingSet.add(p);
    dirOf(p);
  }
  sortLevels(root);
  return layOut(root, pendingSet);
}

// The last build, kept: the view is made again each time the sidebar comes
// back to Files, and the same list must not be sorted again then.
let last: { tree: readonly TreeFile[]; showIgnored: boolean; pending: string; built: ExplorerTree } | null = null;

/** `buildExplorerTree`, answered from the last build when its inputs are the same. */
export function explorerTreeFor(
  tree: readonly TreeFile[],
  showIgnored: boolean,
  pendingDirs: readonly string[],
): ExplorerTree {
  const pending = pendingDirs.join('\n');
  if (last && last.tree === tree && last.showIgnored === showIgnored && last.pending === pending) return last.built;
  const built = buildExplorerTree(tree, showIgnored, pendingDirs);
  last = { tree, showIgnored, pending, built };
  return built;
}

// Folders first, then the names' collation ranks. Ranking the distinct
// names once costs fewer collator calls than sorting each level with the
// collator when names repeat across folders (index.ts, README.md); when they
// do not, each level is sorted with the collator itself.
function sortLevels(root: Node): void {
  const levels: Node[][] = [];
  const names = new Map<string, number>();
  let direct = 0;
  const collect = (n: Node) => {
    const kids = n.children;
    if (kids.length === 0) return;
    if (kids.length > 1) {
      levels.push(kids);
      direct += kids.length * Math.log2(kids.length);
    }
    for (const k of kids) {
      names.set(k.name, 0);
      if (k.isDir) collect(k);
    }
  };
  collect(root);
  const distinct = names.size;
  if (distinct > 1 && distinct * Math.log2(distinct) < direct) {
    const sorted = [...names.keys()].sort(compareNames);
    let rank = 0;
    for (let i = 0; i < sorted.length; i++) {
      if (i > 0 && compareNames(sorted[i - 1], sorted[i]) !== 0) rank++;
      names.set(sorted[i], rank);
    }
    for (const kids of levels)
      kids.sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : names.get(a.name)! - names.get(b.name)!));
  } else {
    for (const kids of levels)
      kids.sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : compareNames(a.name, b.name)));
  }
}

function layOut(root: Node, pendingSet: ReadonlySet<string>): ExplorerTree {
  const order: Node[] = [];
  const depths: number[] = [];
  const parents: number[] = [];
  const ends: number[] = [];
  const walk = (n: Node, depth: number, parent: number) => {
    let files = 0;
    let changed = false;
    for (const k of n.children) {
      const at = order.length;
      order.push(k);
      depths.push(depth);
      parents.push(parent);
      ends.push(0);
      if (k.isDir) walk(k, depth + 1, at);
      else {
        k.files = 1;
        k.changed = k.status !== 'clean';
      }
      ends[at] = order.length;
      files += k.isDir ? k.files : 1;
      changed ||= k.changed;
    }
    if (n.isDir) {
      n.files = files;
      n.changed = changed;
    }
  };
  walk(root, 0, -1);
  const pending = new Uint8Array(order.length);
  if (pendingSet.size > 0) order.forEach((n, i) => (pending[i] = n.isDir && pendingSet.has(n.path) ? 1 : 0));
  return {
    root,
    order,
    depth: Uint16Array.from(depths),
    parent: Int32Array.from(parents),
    end: Int32Array.from(ends),
    pending,
    lower: null,
  };
}

/** The filter as it is matched: trimmed and lower-cased. */
export const normFilter = (text: string) => text.trim().toLowerCase();

/**
 * The nodes a filter keeps: the entries (files, folders reported whole) and
 * pending folders whose lower-cased path holds the query as plain text, with
 * the folders above them. Null for a blank query.
 */
export function filterExplorer(t: ExplorerTree, query: string): ExplorerFilter | null {
  const q = normFilter(query);
  if (q === '') return null;
  const lower = (t.lower ??= t.order.map((n) => n.path.toLowerCase()));
  const n = t.order.length;
  const shown = new Uint8Array(n);
  const files = new Int32Array(n);
  const changed = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    const node = t.order[i];
    const entry = !node.isDir || node.unlisted || t.pending[i] === 1;
    if (!entry || !lower[i].includes(q)) continue;
    shown[i] = 1;
    if (node.isDir) {
      // A folder adds no file: its folders above need showing, no more.
      for (let p = t.parent[i]; p >= 0 && shown[p] === 0; p = t.parent[p]) shown[p] = 1;
      continue;
    }
    files[i] = 1;
    if (node.changed) changed[i] = 1;
    for (let p = t.parent[i]; p >= 0; p = t.parent[p]) {
      shown[p] = 1;
      files[p]++;
      if (node.changed) changed[p] = 1;
    }
  }
  return { query: q, shown, files, changed };
}

/**
 * The positions in `order` of the visible rows: the children of open
 * folders follow them; while filtering every kept folder is open. A
 * folder reported whole is never open.
 */
export function explorerRows(t: ExplorerTree, filter: ExplorerFilter | null, open: ReadonlySet<string>): Int32Array {
  const n = t.order.length;
  const rows = new Int32Array(n);
  let k = 0;
  for (let i = 0; i < n;) {
    const node = t.order[i];
    if (filter && filter.shown[i] === 0) {
      i = t.end[i];
      continue;
    }
    rows[k++] = i;
    const into = node.isDir && !node.unlisted && (filter !== null || open.has(node.path));
    i = into ? i + 1 : t.end[i];
  }
  return rows.subarray(0, k);
}

/** The row at position `i` of `order`. */
export function explorerRow(
  t: ExplorerTree,
  filter: ExplorerFilter | null,
  open: ReadonlySet<string>,
  i: number,
): ExplorerRow {
  const node = t.order[i];
  const isOpen = node.isDir && !node.unlisted && (filter !== null || open.has(node.path));
  return {
    node,
    depth: t.depth[i],
    open: isOpen,
    files: filter ? filter.files[i] : node.files,
    changed: filter ? filter.changed[i] === 1 : node.changed,
  };
}
