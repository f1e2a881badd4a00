// The sidebar's refs view without the DOM: the sorted and filtered lists, the
// flat list of rows it virtualises, and the rows' context menus.
import type { BranchInfo, MenuItem, Stash, Tag } from '../core/types';

export const RECENT = 12;
export const DOT_COLOURS = ['#a78bfa', '#f472b6', '#60a5fa', '#2dd4bf', '#fbbf24', '#34d399'];

export type SectionId = 'local' | 'remote' | 'stashes' | 'tags';
export const SECTIONS: { id: SectionId; title: string }[] = [
  { id: 'local', title: 'Local' },
  { id: 'remote', title: 'Remote' },
  { id: 'stashes', title: 'Stashes' },
  { id: 'tags', title: 'Tags' },
];

export type NavRow =
  | { kind: 'header'; id: SectionId; title: string; count: number; open: boolean }
  | { kind: 'local'; branch: BranchInfo; current: boolean; dot: string }
  | { kind: 'remote'; branch: BranchInfo }
  | { kind: 'stash'; stash: Stash }
  | { kind: 'tag'; tag: Tag }
  | { kind: 'empty'; id: SectionId; text: string }
  | { kind: 'more'; id: SectionId; text: string };

// Newest commit first; Array.prototype.sort is stable, so equal times keep
// the order the core gave.
const byCommitted = (a: BranchInfo, b: BranchInfo) => b.committed - a.committed;

export function sortedLocals(branches: readonly BranchInfo[], current: string | null): BranchInfo[] {
  const locals = branches.filter((b) => !b.is_remote).sort(byCommitted);
  const at = current === null ? -1 : locals.findIndex((b) => b.name === current);
  if (at > 0) locals.unshift(...locals.splice(at, 1));
  return locals;
}

export function sortedRemotes(branches: readonly BranchInfo[]): BranchInfo[] {
  return branches.filter((b) => b.is_remote).sort(byCommitted);
}

export const normQuery = (query: string) => query.trim().toLowerCase();

export interface NavLists {
  readonly locals: readonly BranchInfo[];
  readonly remotes: readonly BranchInfo[];
  readonly stashes: readonly Stash[];
  readonly tags: readonly Tag[];
}

type Entry = BranchInfo | Stash | Tag;

// The lists as the sidebar shows them under one query: each section's size
// and its j-th entry, without a copy of the entries.
export interface NavView {
  readonly q: string;
  readonly sizes: Readonly<Record<SectionId, number>>;
  entry(id: SectionId, j: number): Entry;
}

// The first k of `xs` (those passing `keep`) by `committed` descending, ties
// in input order: what a stable sort would put first, in one pass.
function newest(xs: readonly BranchInfo[], k: number, keep: (b: BranchInfo) => boolean): BranchInfo[] {
  const top: BranchInfo[] = [];
  if (k <= 0) return top;
  for (const b of xs) {
    if (!keep(b)) continue;
    if (top.length === k && b.committed <= top[k - 1].committed) continue;
    let at = top.length;
    while (at > 0 && top[at - 1].committed < b.committed) at--;
    top.splice(at, 0, b);
    if (top.length > k) top.pop();
  }
  return top;
}

const lowered = (xs: readonly Entry[]) => xs.map((x) => ('name' in x ? x.name : x.message).toLowerCase());
const FILTERS_KEPT = 24;

// The lists of one refresh. A new answer costs one pass over the branches
// (the counts and the first RECENT of each section); the full sort and the
// lower-cased match keys wait for the first filter or show-all picker and
// are then kept as long as the lists.
export class NavIndex implements NavLists {
  readonly unfiltered: NavView;
  #locals?: BranchInfo[];
  #remotes?: BranchInfo[];
  #keys: Partial<Record<SectionId, string[]>> = {};
  #filters: { q: string; view: NavView; hits: Record<SectionId, number[]> }[] = [];

  constructor(
    readonly branches: readonly BranchInfo[],
    readonly current: string | null,
    readonly stashes: readonly Stash[],
    readonly tags: readonly Tag[],
  ) {
    let nLocal = 0;
    let head: BranchInfo | null = null;
    for (const b of branches) {
      if (b.is_remote) continue;
      nLocal++;
      if (head === null && current !== null && b.name === current) head = b;
    }
    const pinned = head;
    const recentLocals = pinned
      ? [pinned, ...newest(branches, RECENT - 1, (b) => !b.is_remote && b !== pinned)]
      : newest(branches, RECENT, (b) => !b.is_remote);
    const recentRemotes = newest(branches, RECENT, (b) => b.is_remote);
    this.unfiltered = {
      q: '',
      sizes: { local: nLocal, remote: branches.length - nLocal, stashes: stashes.length, tags: tags.length },
      entry: (id, j) =>
        id === 'local' ? recentLocals[j] : id === 'remote' ? recentRemotes[j] : id === 'stashes' ? stashes[j] : tags[j],
    };
  }

  get locals(): readonly BranchInfo[] {
    return (this.#locals ??= sortedLocals(this.branches, this.current));
  }

  get remotes(): readonly BranchInfo[] {
    return (this.#remotes ??= sortedRemotes(this.branches));
  }

  list(id: SectionId): readonly Entry[] {
    return id === 'local' ? this.locals : id === 'remote' ? this.remotes : id === 'stashes' ? this.stashes : this.tags;
  }

  keys(id: SectionId): string[] {
    return (this.#keys[id] ??= lowered(this.list(id)));
  }

  // The match keys made ahead of the first keystroke (the filter got the
  // focus), so that keystroke only compares.
  warm(): void {
    for (const { id } of SECTIONS) this.keys(id);
  }

  // The view under q. A query that contains an earlier one (the next
  // keystroke, mostly) only narrows that one's matches; one typed before
  // comes back as it was.
  filter(q: string): NavView {
    if (q === '') return this.unfiltered;
    const known = this.#filters;
    const same = known.find((f) => f.q === q);
    if (same) return same.view;
    let base: (typeof known)[number] | undefined;
    for (const f of known) if (q.includes(f.q) && (!base || f.q.length > base.q.length)) base = f;
    const hits = {} as Record<SectionId, number[]>;
    for (const { id } of SECTIONS) {
      const keys = this.keys(id);
      const out: number[] = [];
      if (base) {
        for (const i of base.hits[id]) if (keys[i].includes(q)) out.push(i);
      } else {
        for (let i = 0; i < keys.length; i++) if (keys[i].includes(q)) out.push(i);
      }
      hits[id] = out;
    }
    const lists = { local: this.locals, remote: this.remotes, stashes: this.stashes, tags: this.tags };
    const view: NavView = {
      q,
      sizes: {
        local: hits.local.length,
        remote: hits.remote.length,
        stashes: hits.stashes.length,
        tags: hits.tags.length,
      },
      entry: (id, j) => lists[id][hits[id][j]],
    };
    known.push({ q, view, hits });
    if (known.length > FILTERS_KEPT) known.shift();
    return view;
  }
}

export function navLists(
  branches: readonly BranchInfo[],
  current: string | null,
  stashes: readonly Stash[],
  tags: readonly Tag[],
): NavIndex {
  return new NavIndex(branches, current, stashes, tags);
}

export function filterLists(lists: NavIndex, q: string): NavView {
  return lists.filter(q);
}

export function trackText(track: string | null): string {
  return (track ?? '').replace(/[[\]]/g, '');
}

// Where each section's rows start in the flat list the view virtualises,
// worked out from the sizes alone.
interface Span {
  id: SectionId;
  title: string;
  start: number;
  open: boolean;
  shown: number;
  tail: 'empty' | 'more' | null;
}

function layout(view: NavView, collapsed: ReadonlySet<SectionId>): { spans: Span[]; count: number } {
  const q = view.q;
  const spans: Span[] = [];
  let at = 0;
  for (const { id, title } of SECTIONS) {
    const n = view.sizes[id];
    const open = q !== '' || !collapsed.has(id);
    const shown = !open ? 0 : q !== '' || id === 'stashes' ? n : Math.min(n, RECENT);
    const tail = !open ? null : n === 0 ? 'empty' : q === '' && n > RECENT && id !== 'stashes' ? 'more' : null;
    spans.push({ id, title, start: at, open, shown, tail });
    at += 1 + shown + (tail ? 1 : 0);
  }
  return { spans, count: at };
}

export function navRowCount(view: NavView, collapsed: ReadonlySet<SectionId>): number {
  return layout(view, collapsed).count;
}

const WHAT: Record<SectionId, string> = {
  local: 'branches',
  remote: 'remote branches',
  stashes: 'stashes',
  tags: 'tags',
};

// The rows [from, to) of the refs view, top to bottom; only these are made.
export function navRows(
  view: NavView,
  collapsed: ReadonlySet<SectionId>,
  current: string | null,
  from = 0,
  to = Infinity,
): NavRow[] {
  const q = view.q;
  const { spans, count } = layout(view, collapsed);
  const rows: NavRow[] = [];
  const end = Math.min(to, count);
  let s = 0;
  for (let i = Math.max(0, from); i < end; i++) {
    while (s + 1 < spans.length && spans[s + 1].start <= i) s++;
    const { id, title, start, open, shown, tail } = spans[s];
    const j = i - start - 1;
    const n = view.sizes[id];
    if (j < 0) rows.push({ kind: 'header', id, title, count: n, open });
    else if (j < shown) {
      const e = view.entry(id, j);
      if (id === 'local') {
        const branch = e as BranchInfo;
        rows.push({
          kind: 'local',
          branch,
          current: branch.name === current,
          dot: DOT_COLOURS[j % DOT_COLOURS.length],
        });
      } else if (id === 'remote') rows.push({ kind: 'remote', branch: e as BranchInfo });
      else if (id === 'stashes') rows.push({ kind: 'stash', stash: e as Stash });
      else rows.push({ kind: 'tag', tag: e as Tag });
    } else if (tail === 'empty') {
      const none =
        q !== '' || id === 'local' || id === 'remote' ? 'No matches' : id === 'stashes' ? 'No stashes' : 'No tags';
      rows.push({ kind: 'empty', id, text: none });
    } else rows.push({ kind: 'more', id, text: `Show all ${n} ${WHAT[id]}…` });
  }
  return rows;
}

function sameRow(a: NavRow, b: NavRow): boolean {
  switch (a.kind) {
    case 'header':
      return b.kind === 'header' && a.id === b.id && a.count === b.count && a.open === b.open;
    case 'local':
      return b.kind === 'local' && a.branch === b.branch && a.current === b.current && a.dot === b.dot;
    case 'remote':
      return b.kind === 'remote' && a.branch === b.branch;
    case 'stash':
      return b.kind === 'stash' && a.stash === b.stash;
    case 'tag':
      return b.kind === 'tag' && a.tag === b.tag;
    default:
      return b.kind === a.kind && a.id === b.id && a.text === b.text;
  }
}

// `next` (the rows from place `first` on) with every row that equals the
// row at the same place in `prev` (from `prevFirst` on) replaced by that
// row, so a view that refills its rows by place leaves those rows alone: a
// keystroke that narrows the filter mostly keeps the rows on top.
export function keepSameRows(prev: readonly NavRow[], prevFirst: number, next: NavRow[], first: number): NavRow[] {
  for (let i = 0; i < next.length; i++) {
    const old = prev[first + i - prevFirst];
    if (old && sameRow(old, next[i])) next[i] = old;
  }
  return next;
}

export function toggleSection(collapsed: ReadonlySet<SectionId>, id: SectionId): Set<SectionId> {
  const next = new Set(collapsed);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

// The actions the menus call. Some belong to areas that land separately; a
// missing one leaves its item inert rather than breaking the sidebar.
export interface NavActions {
  switchBranch: (name: string) => unknown;
  checkoutRemote: (name: string) => unknown;
  setBranchUpstream: (name: string, upstream: string | null) => unknown;
  renameBranch: (name: string) => unknown;
  deleteBranch: (name: string) => unknown;
  fetch: () => unknown;
  pull: () => unknown;
  push: () => unknown;
  pushBranch: (name: string) => unknown;
  updateBranch: (name: string) => unknown;
  createBranchAt: (name: string) => unknown;
  mergeBranch: (name: string) => unknown;
  rebaseOnto: (name: string) => unknown;
  resetTo: (name: string, mode: 'hard') => unknown;
  compareWithCurrent: (name: string) => unknown;
  stashApply: (id: string, pop: boolean) => unknown;
  stashDrop: (id: string) => unknown;
  checkoutTag: (name: string) => unknown;
  deleteTag: (name: string) => unknown;
  copyText: (text: string, label: string) => unknown;
}

const SEP: MenuItem = { label: '', separator: true };
const item = (label: string, icon: string, act: (() => unknown) | undefined, danger = false): MenuItem => ({
  label,
  icon,
  danger,
  action: act ? () => void act() : undefined,
});
const maybe =
  <A extends unknown[]>(f: (...a: A) => unknown, ...args: A) =>
  () =>
    f(...args);

export function branchMenu(b: BranchInfo, current: string | null, a: NavActions): MenuItem[] {
  const name = b.name;
  const cur = current ?? 'current';
  const copies = [
    item('Copy name', 'copy', () => a.copyText(name, 'Branch name')),
    item('Copy SHA', 'copy', () => a.copyText(b.oid, 'Commit SHA')),
  ];
  const history = [
    item(`Merge '${name}' into '${cur}'`, 'git-merge', maybe(a.mergeBranch, name)),
    item(`Rebase '${cur}' onto '${name}'`, 'git-branch', maybe(a.rebaseOnto, name)),
    item(`Reset '${cur}' to '${name}'…`, 'rotate', maybe(a.resetTo, name, 'hard' as const), true),
  ];
  if (b.is_remote) {
    return [
      item('Check out', 'check', () => a.checkoutRemote(name)),
      item('New branch from here…', 'git-branch', maybe(a.createBranchAt, name)),
      item(`Compare '${name}' with '${cur}'`, 'list-tree', maybe(a.compareWithCurrent, name)),
      SEP,
      ...history,
      item('Fetch', 'refresh', maybe(a.fetch)),
      SEP,
      ...copies,
    ];
  }
  if (current !== null && name === current) {
    return [
      item('New branch from here…', 'git-branch', maybe(a.createBranchAt, name)),
      SEP,
      item('Fetch', 'refresh', maybe(a.fetch)),
      item('Pull', 'arrow-down', maybe(a.pull)),
      item('Push', 'arrow-up', maybe(a.push)),
      SEP,
      item('Set tracked branch…', 'git-branch', () => a.setBranchUpstream(name, b.upstream)),
      item('Rename…', 'edit', () => a.renameBranch(name)),
      SEP,
      ...copies,
    ];
  }
  return [
    item(`Check out ${name}`, 'check', () => a.switchBranch(name)),
    item('New branch from here…', 'git-branch', maybe(a.createBranchAt, name)),
    item(`Compare '${name}' with '${cur}'`, 'list-tree', maybe(a.compareWithCurrent, name)),
    SEP,
    ...history,
    SEP,
    item('Push', 'arrow-up', maybe(a.pushBranch, name)),
    item('Update from origin', 'arrow-down', maybe(a.updateBranch, name)),
    item('Set tracked branch…', 'git-branch', () => a.setBranchUpstream(name, b.upstream)),
    item('Fetch', 'refresh', maybe(a.fetch)),
    SEP,
    item('Rename…', 'edit', () => a.renameBranch(name)),
    item('Delete branch', 'trash', () => a.deleteBranch(name), true),
    SEP,
    ...copies,
  ];
}

export function stashMenu(s: Stash, a: NavActions): MenuItem[] {
  return [
    item('Apply', 'check', () => a.stashApply(s.id, false)),
    item('Pop', 'arrow-up', () => a.stashApply(s.id, true)),
    SEP,
    item('Drop', 'trash', () => a.stashDrop(s.id), true),
    item('Copy message', 'copy', () => a.copyText(s.message, 'Message')),
  ];
}

export function tagMenu(t: Tag, a: NavActions): MenuItem[] {
  return [
    item('Checkout', 'check', () => a.checkoutTag(t.name)),
    item('Copy name', 'copy', () => a.copyText(t.name, 'Tag name')),
    SEP,
    item('Delete tag', 'trash', () => a.deleteTag(t.name), true),
  ];
}

// The show-all picker of a section.
export interface PickerSpec {
  id: SectionId;
  title: string;
  icon: string;
  items: string[];
  current: string | null;
}

export function pickerFor(id: SectionId, lists: NavLists, current: string | null): PickerSpec | null {
  if (id === 'local')
    return { id, title: 'Branches', icon: 'git-branch', items: lists.locals.map((b) => b.name), current };
  if (id === 'remote')
    return { id, title: 'Remote branches', icon: 'git-branch', items: lists.remotes.map((b) => b.name), current: null };
  if (id === 'tags') return { id, title: 'Tags', icon: 'tag', items: lists.tags.map((t) => t.name), current: null };
  return null;
}
