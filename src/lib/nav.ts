// The sidebar's refs view without the DOM: the sorted and filtered lists, the
// flat list of rows it virtualises, and the rows' context menus.
import type { BranchInfo, MenuItem, Stash, Tag } from './types';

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
  locals: BranchInfo[];
  remotes: BranchInfo[];
  stashes: Stash[];
  tags: Tag[];
}

// The lists with the lower-cased text each entry is matched by, made once
// per refresh so a keystroke only compares.
export interface NavIndex extends NavLists {
  keys: { locals: string[]; remotes: string[]; stashes: string[]; tags: string[] };
}

// Sorting is the costly part over thousands of refs: done once per refresh,
// not once per keystroke.
export function navLists(
  branches: readonly BranchInfo[],
  current: string | null,
  stashes: readonly Stash[],
  tags: readonly Tag[],
): NavIndex {
  const locals = sortedLocals(branches, current);
  const remotes = sortedRemotes(branches);
  const lower = (xs: readonly { name?: string; message?: string }[]) =>
    xs.map((x) => (x.name ?? x.message ?? '').toLowerCase());
  return {
    locals,
    remotes,
    stashes: [...stashes],
    tags: [...tags],
    keys: {
      locals: lower(locals),
      remotes: lower(remotes),
      stashes: stashes.map((x) => x.message.toLowerCase()),
      tags: lower(tags),
    },
  };
}

export function filterLists(lists: NavIndex, q: string): NavLists {
  if (q === '') return lists;
  const pick = <T>(xs: T[], keys: string[]) => xs.filter((_, i) => keys[i].includes(q));
  return {
    locals: pick(lists.locals, lists.keys.locals),
    remotes: pick(lists.remotes, lists.keys.remotes),
    stashes: pick(lists.stashes, lists.keys.stashes),
    tags: pick(lists.tags, lists.keys.tags),
  };
}

export function trackText(track: string | null): string {
  return (track ?? '').replace(/[[\]]/g, '');
}

// Every row of the refs view, top to bottom, for the virtual list.
export function navRows(
  filtered: NavLists,
  q: string,
  collapsed: ReadonlySet<SectionId>,
  current: string | null,
): NavRow[] {
  const rows: NavRow[] = [];
  const limit = <T>(list: T[]) => (q === '' ? list.slice(0, RECENT) : list);
  const sizes: Record<SectionId, number> = {
    local: filtered.locals.length,
    remote: filtered.remotes.length,
    stashes: filtered.stashes.length,
    tags: filtered.tags.length,
  };
  for (const { id, title } of SECTIONS) {
    const open = q !== '' || !collapsed.has(id);
    rows.push({ kind: 'header', id, title, count: sizes[id], open });
    if (!open) continue;
    if (id === 'local') {
      limit(filtered.locals).forEach((branch, i) =>
        rows.push({
          kind: 'local',
          branch,
          current: branch.name === current,
          dot: DOT_COLOURS[i % DOT_COLOURS.length],
        }),
      );
    } else if (id === 'remote') {
      for (const branch of limit(filtered.remotes)) rows.push({ kind: 'remote', branch });
    } else if (id === 'stashes') {
      for (const stash of filtered.stashes) rows.push({ kind: 'stash', stash });
    } else {
      for (const tag of limit(filtered.tags)) rows.push({ kind: 'tag', tag });
    }
    const n = sizes[id];
    if (n === 0) {
      const none =
        q !== '' || id === 'local' || id === 'remote' ? 'No matches' : id === 'stashes' ? 'No stashes' : 'No tags';
      rows.push({ kind: 'empty', id, text: none });
    } else if (q === '' && n > RECENT && id !== 'stashes') {
      const what = id === 'local' ? 'branches' : id === 'remote' ? 'remote branches' : 'tags';
      rows.push({ kind: 'more', id, text: `Show all ${n} ${what}…` });
    }
  }
  return rows;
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
  fetch?: () => unknown;
  pull?: () => unknown;
  push?: () => unknown;
  pushBranch?: (name: string) => unknown;
  updateBranch?: (name: string) => unknown;
  createBranchAt?: (name: string) => unknown;
  mergeBranch?: (name: string) => unknown;
  rebaseOnto?: (name: string) => unknown;
  resetTo?: (name: string, mode: 'hard') => unknown;
  compareWithCurrent?: (name: string) => unknown;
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
const maybe = <A extends unknown[]>(f: ((...a: A) => unknown) | undefined, ...args: A) =>
  f ? () => f(...args) : undefined;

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
