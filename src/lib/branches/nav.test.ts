import { describe, expect, it } from 'vitest';
import {
  DOT_COLOURS,
  RECENT,
  branchMenu,
  filterLists,
  keepSameRows,
  navLists,
  navRowCount,
  navRows,
  normQuery,
  pickerFor,
  stashMenu,
  tagMenu,
  toggleSection,
  trackText,
  type NavActions,
  type NavRow,
  type SectionId,
} from './nav';
import type { BranchInfo, Stash, Tag } from '../core/types';

const br = (name: string, committed: number, over: Partial<BranchInfo> = {}): BranchInfo => ({
  name,
  oid: `oid-${name}`,
  upstream: null,
  track: null,
  is_remote: false,
  committed,
  ...over,
});
const remote = (name: string, committed: number) => br(name, committed, { is_remote: true });
const stash = (i: number, message: string): Stash => ({ id: `stash@{${i}}`, hash: `h${i}`, message });
const tag = (name: string, subject = ''): Tag => ({ name, oid: `t-${name}`, subject });

const none = new Set<SectionId>();
const allClosed = new Set<SectionId>(['local', 'remote', 'stashes', 'tags']);

function rowsOf(
  branches: BranchInfo[],
  query = '',
  collapsed: ReadonlySet<SectionId> = none,
  current: string | null = 'main',
  stashes: Stash[] = [],
  tags: Tag[] = [],
): NavRow[] {
  const q = normQuery(query);
  return navRows(filterLists(navLists(branches, current, stashes, tags), q), collapsed, current);
}
const section = (rows: NavRow[], id: SectionId) => {
  const at = rows.findIndex((r) => r.kind === 'header' && r.id === id);
  const end = rows.findIndex((r, i) => i > at && r.kind === 'header');
  return rows.slice(at, end < 0 ? undefined : end);
};
const labels = (rows: NavRow[]) =>
  rows.map((r) => {
    switch (r.kind) {
      case 'header':
        return `#${r.title} ${r.count}${r.open ? '' : ' closed'}`;
      case 'local':
      case 'remote':
        return r.branch.name;
      case 'stash':
        return r.stash.message;
      case 'tag':
        return r.tag.name;
      default:
        return r.text;
    }
  });
const many = (n: number, mk: (i: number) => BranchInfo) => Array.from({ length: n }, (_, i) => mk(i));

describe('sidebar lists', () => {
  it('puts the current branch first, the rest newest first with ties in core order; remotes never pinned', () => {
    const branches = [
      br('b', 5),
      br('main', 1),
      br('a', 5),
      br('c', 9),
      remote('origin/main', 1),
      remote('origin/x', 3),
    ];
    const rows = rowsOf(branches);
    expect(labels(section(rows, 'local'))).toEqual(['#Local 4', 'main', 'c', 'b', 'a']);
    expect(labels(section(rows, 'remote'))).toEqual(['#Remote 2', 'origin/x', 'origin/main']);
  });

  it.each([
    [12, 12, null],
    [13, 12, 'Show all 13 branches…'],
  ])('%d local branches without a filter show %d rows and %j', (n, shown, more) => {
    const rows = section(rowsOf(many(n, (i) => br(`b${i}`, i))), 'local');
    expect(rows.filter((r) => r.kind === 'local')).toHaveLength(shown);
    const extra = rows.find((r) => r.kind === 'more');
    expect(extra && extra.kind === 'more' ? extra.text : null).toBe(more);
  });

  it('a filter shows every match, opens closed sections, counts matches, and has no show-all row', () => {
    const branches = [
      ...many(30, (i) => br(`fix-${i}`, i)),
      ...many(20, (i) => br(`other-${i}`, i)),
      ...many(15, (i) => remote(`origin/fix-${i}`, i)),
    ];
    const rows = rowsOf(branches, '  FIX ', allClosed);
    expect(labels(rows).filter((l) => l.startsWith('#'))).toEqual(['#Local 30', '#Remote 15', '#Stashes 0', '#Tags 0']);
    expect(rows.filter((r) => r.kind === 'local')).toHaveLength(30);
    expect(rows.some((r) => r.kind === 'more')).toBe(false);
    // Cleared: the sections come back closed.
    expect(labels(rowsOf(branches, '', allClosed))).toEqual([
      '#Local 50 closed',
      '#Remote 15 closed',
      '#Stashes 0 closed',
      '#Tags 0 closed',
    ]);
  });

  it('the header counts the whole list, not the visible rows; tags have their own show-all row', () => {
    const tags = Array.from({ length: 40 }, (_, i) => tag(`v${i}`));
    const rows = section(rowsOf([], '', none, null, [], tags), 'tags');
    expect(labels(rows)[0]).toBe('#Tags 40');
    expect(rows.filter((r) => r.kind === 'tag')).toHaveLength(12);
    expect(labels(rows).at(-1)).toBe('Show all 40 tags…');
    const remotes = many(14, (i) => remote(`o/r${i}`, i));
    expect(labels(section(rowsOf(remotes), 'remote')).at(-1)).toBe('Show all 14 remote branches…');
  });

  it('stashes are all shown and match by message; tags match by name, not subject', () => {
    const stashes = Array.from({ length: 20 }, (_, i) => stash(i, i === 3 ? 'WIP on login' : `work ${i}`));
    const tags = [tag('v1', 'login release'), tag('login-2')];
    expect(section(rowsOf([], '', none, 'main', stashes), 'stashes').filter((r) => r.kind === 'stash')).toHaveLength(
      20,
    );
    const rows = rowsOf([], 'login', none, 'main', stashes, tags);
    expect(labels(section(rows, 'stashes'))).toEqual(['#Stashes 1', 'WIP on login']);
    expect(labels(section(rows, 'tags'))).toEqual(['#Tags 1', 'login-2']);
  });

  it.each([
    ['', ['No matches', 'No matches', 'No stashes', 'No tags']],
    ['zzz', ['No matches', 'No matches', 'No matches', 'No matches']],
  ])('empty sections with filter %j say %j', (query, texts) => {
    expect(
      rowsOf([], query)
        .filter((r) => r.kind === 'empty')
        .map((r) => (r as { text: string }).text),
    ).toEqual(texts);
  });

  it('dots cycle by visible index; a detached HEAD has no current row', () => {
    const rows = rowsOf(
      many(8, (i) => br(`b${i}`, 10 - i)),
      '',
      none,
      null,
    ).filter((r) => r.kind === 'local');
    expect(rows.map((r) => (r as { dot: string }).dot)).toEqual([...DOT_COLOURS, DOT_COLOURS[0], DOT_COLOURS[1]]);
    expect(rows.some((r) => (r as { current: boolean }).current)).toBe(false);
  });

  it('without a filter the first rows are those of the full sort, ties in core order, current first', () => {
    // Few distinct times, the current branch among the oldest: the one-pass
    // pick of the first rows must agree with sorting everything.
    const branches = many(40, (i) => br(`b${(i * 17) % 40}`, i % 4));
    for (const current of ['b3', 'b39', null]) {
      const top = rowsOf(branches, '', none, current).filter((r) => r.kind === 'local');
      const all = rowsOf(branches, 'b', none, current).filter((r) => r.kind === 'local');
      expect(labels(top)).toEqual(labels(all).slice(0, RECENT));
    }
  });

  it('a filter typed, narrowed, widened and pasted matches what a fresh list gives', () => {
    const branches = [...many(30, (i) => br(`Topic-${i}`, i)), ...many(20, (i) => remote(`origin/topic-${i}`, i))];
    const stashes = [stash(0, 'WIP topic-1'), stash(1, 'other')];
    const tags = Array.from({ length: 25 }, (_, i) => tag(`v1.${i}`));
    const lists = navLists(branches, 'Topic-3', stashes, tags);
    for (const q of ['t', 'to', 'topic-1', 'topic-', 'topic-12', 'opic-2', 'v1.1', '', 'topic-1', 'zz', 'z']) {
      const fresh = navRows(filterLists(navLists(branches, 'Topic-3', stashes, tags), q), none, 'Topic-3');
      expect(labels(navRows(filterLists(lists, q), none, 'Topic-3')), q).toEqual(labels(fresh));
    }
  });

  it('a window of rows is the same slice of the whole list, at every place', () => {
    const branches = [...many(20, (i) => br(`b${i}`, i)), ...many(15, (i) => remote(`o/r${i}`, i))];
    const stashes = Array.from({ length: 5 }, (_, i) => stash(i, `s${i}`));
    const tags = Array.from({ length: 14 }, (_, i) => tag(`v${i}`));
    for (const q of ['', '1']) {
      for (const collapsed of [none, new Set<SectionId>(['remote'])]) {
        const view = filterLists(navLists(branches, 'b4', stashes, tags), q);
        const whole = navRows(view, collapsed, 'b4');
        expect(navRowCount(view, collapsed)).toBe(whole.length);
        for (const [from, to] of [
          [0, 5],
          [3, 17],
          [12, 40],
          [whole.length - 2, whole.length + 9],
        ])
          expect(navRows(view, collapsed, 'b4', from, to)).toEqual(whole.slice(from, to));
      }
    }
  });

  it('rows kept from the last keystroke are the unchanged ones at the same place, and only those', () => {
    const branches = [...many(30, (i) => br(`topic-${i}`, 100 - i)), ...many(5, (i) => remote(`o/topic-${i}`, i))];
    const lists = navLists(branches, 'topic-0', [], [tag('topictag'), tag('v1')]);
    const at = (q: string, from: number, to: number) => navRows(filterLists(lists, q), none, 'topic-0', from, to);
    const kept = (prev: NavRow[], prevFirst: number, q: string, from: number, to: number) => {
      const next = keepSameRows(prev, prevFirst, at(q, from, to), from);
      expect(labels(next)).toEqual(labels(at(q, from, to)));
      return next;
    };
    // "t", then "to": the same 40 rows, all kept.
    const t = at('t', 0, 40);
    const to = kept(t, 0, 'to', 0, 40);
    expect(to.every((r, i) => r === t[i])).toBe(true);
    // "topic-" loses the tag: the Tags header (its count) is new, every row above it kept.
    const topic = kept(to, 0, 'topic-', 0, 40);
    expect(labels(topic.slice(39))).toEqual(['#Tags 0']);
    expect(topic[39]).not.toBe(to[39]);
    expect(topic.slice(0, 39).every((r, i) => r === to[i])).toBe(true);
    // "topic-1": other branches at each place, new rows throughout.
    const one = kept(topic, 0, 'topic-1', 0, 40);
    expect(one.slice(0, 12).some((r, i) => r === topic[i])).toBe(false);
    // Scrolled by 5: rows are matched by their place in the whole list, not in the window.
    const top = at('', 0, 20);
    const scrolled = kept(top, 0, '', 5, 25);
    expect(scrolled.slice(0, 15).every((r, i) => r === top[i + 5])).toBe(true);
    // A new answer (new entries, the same names) replaces every entry row.
    const again = navLists(
      branches.map((x) => ({ ...x })),
      'topic-0',
      [],
      [tag('topictag'), tag('v1')],
    );
    const fresh = keepSameRows(top, 0, navRows(filterLists(again, ''), none, 'topic-0', 0, 20), 0);
    expect(labels(fresh)).toEqual(labels(top));
    fresh.forEach((r, i) => {
      if (r.kind === 'local' || r.kind === 'remote') expect(r).not.toBe(top[i]);
    });
  });

  it('toggling a section flips only that id; the track text loses its brackets', () => {
    expect([...toggleSection(new Set<SectionId>(['local', 'tags']), 'local')]).toEqual(['tags']);
    expect(trackText('[ahead 1, behind 2]')).toBe('ahead 1, behind 2');
    expect(trackText(null)).toBe('');
  });
});

describe('sidebar menus', () => {
  const acts = () => {
    const calls: unknown[][] = [];
    const rec =
      (name: string) =>
      (...args: unknown[]) => {
        calls.push([name, ...args]);
      };
    const a: NavActions = {
      switchBranch: rec('switchBranch'),
      checkoutRemote: rec('checkoutRemote'),
      setBranchUpstream: rec('setBranchUpstream'),
      renameBranch: rec('renameBranch'),
      deleteBranch: rec('deleteBranch'),
      stashApply: rec('stashApply'),
      stashDrop: rec('stashDrop'),
      checkoutTag: rec('checkoutTag'),
      deleteTag: rec('deleteTag'),
      copyText: rec('copyText'),
      resetTo: rec('resetTo'),
      pushBranch: rec('pushBranch'),
      fetch: rec('fetch'),
      pull: rec('pull'),
      push: rec('push'),
      updateBranch: rec('updateBranch'),
      createBranchAt: rec('createBranchAt'),
      mergeBranch: rec('mergeBranch'),
      rebaseOnto: rec('rebaseOnto'),
      compareWithCurrent: rec('compareWithCurrent'),
    };
    return { a, calls };
  };
  const shape = (items: { label?: string; separator?: boolean; danger?: boolean }[]) =>
    items.map((i) => (i.separator ? '—' : `${i.label}${i.danger ? ' !' : ''}`));
  const choose = (items: { label?: string; action?: () => void }[], label: string) =>
    items.find((i) => i.label === label)?.action?.();

  it('the current branch, another branch and a remote branch have their own items', () => {
    const { a } = acts();
    expect(shape(branchMenu(br('main', 1), 'main', a))).toEqual([
      'New branch from here…',
      '—',
      'Fetch',
      'Pull',
      'Push',
      '—',
      'Set tracked branch…',
      'Rename…',
      '—',
      'Copy name',
      'Copy SHA',
    ]);
    expect(shape(branchMenu(br('topic', 1), 'main', a))).toEqual([
      'Check out topic',
      'New branch from here…',
      "Compare 'topic' with 'main'",
      '—',
      "Merge 'topic' into 'main'",
      "Rebase 'main' onto 'topic'",
      "Reset 'main' to 'topic'… !",
      '—',
      'Push',
      'Update from origin',
      'Set tracked branch…',
      'Fetch',
      '—',
      'Rename…',
      'Delete branch !',
      '—',
      'Copy name',
      'Copy SHA',
    ]);
    expect(shape(branchMenu(remote('origin/x', 1), null, a))).toEqual([
      'Check out',
      'New branch from here…',
      "Compare 'origin/x' with 'current'",
      '—',
      "Merge 'origin/x' into 'current'",
      "Rebase 'current' onto 'origin/x'",
      "Reset 'current' to 'origin/x'… !",
      'Fetch',
      '—',
      'Copy name',
      'Copy SHA',
    ]);
  });

  it('items call their action with the row', () => {
    const { a, calls } = acts();
    const items = branchMenu(br('topic', 1, { upstream: 'origin/topic' }), 'main', a);
    choose(items, 'Set tracked branch…');
    choose(items, "Reset 'main' to 'topic'…");
    choose(items, 'Copy SHA');
    choose(items, "Merge 'topic' into 'main'");
    choose(items, 'Update from origin');
    choose(branchMenu(remote('origin/x', 1), 'main', a), 'Check out');
    choose(branchMenu(br('main', 1), 'main', a), 'Fetch');
    expect(calls).toEqual([
      ['setBranchUpstream', 'topic', 'origin/topic'],
      ['resetTo', 'topic', 'hard'],
      ['copyText', 'oid-topic', 'Commit SHA'],
      ['mergeBranch', 'topic'],
      ['updateBranch', 'topic'],
      ['checkoutRemote', 'origin/x'],
      ['fetch'],
    ]);
  });

  it('the stash and tag menus drop and delete at once, without a question', () => {
    const { a, calls } = acts();
    expect(shape(stashMenu(stash(2, 'm'), a))).toEqual(['Apply', 'Pop', '—', 'Drop !', 'Copy message']);
    expect(shape(tagMenu(tag('v1'), a))).toEqual(['Checkout', 'Copy name', '—', 'Delete tag !']);
    choose(stashMenu(stash(2, 'm'), a), 'Pop');
    choose(stashMenu(stash(2, 'm'), a), 'Drop');
    choose(tagMenu(tag('v1'), a), 'Delete tag');
    expect(calls).toEqual([
      ['stashApply', 'stash@{2}', true],
      ['stashDrop', 'stash@{2}'],
      ['deleteTag', 'v1'],
    ]);
  });

  it('the show-all pickers list every name in sidebar order and mark only the current local branch', () => {
    const lists = navLists([br('old', 1), br('main', 0), remote('o/a', 1)], 'main', [], [tag('v2'), tag('v1')]);
    expect(pickerFor('local', lists, 'main')).toMatchObject({
      title: 'Branches',
      items: ['main', 'old'],
      current: 'main',
    });
    expect(pickerFor('remote', lists, 'main')).toMatchObject({ title: 'Remote branches', current: null });
    expect(pickerFor('tags', lists, 'main')).toMatchObject({ title: 'Tags', icon: 'tag', items: ['v2', 'v1'] });
  });
});
