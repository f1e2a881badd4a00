import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { app, dismissToast, prefs, resetStateForTests, switchRepo, toast } from '../store.svelte';
import { ensureTree, refresh, workFileStillPresent } from './refresh.svelte';
import { installFakeShell, statusOf as status, type FakeShell } from '../testing/testing';
import type { Commit } from '../core/types';

// Every log the refresh lays out, in order.
const laidOut = vi.hoisted(() => [] as unknown[]);
vi.mock('../history/graph', async (original) => {
  const real = await original<typeof import('../history/graph')>();
  return {
    ...real,
    graphOf: (commits: readonly Commit[]) => {
      laidOut.push(commits);
      return real.graphOf(commits);
    },
  };
});

const entry = (path: string) => ({ path, status: 'M', orig_path: null });
const commit = (hash: string) => ({ hash, short: hash, parents: [], subject: hash }) as never;

// A repository whose reads answer from `answers`; a missing read answers as
// the core does for a command it does not have yet.
function shellWith(answers: Record<string, unknown>): FakeShell {
  const shell = installFakeShell();
  for (const [name, value] of Object.entries(answers)) shell.answers[name] = () => value;
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
  return shell;
}

const all = {
  get_status: status({ staged: [entry('s.txt')], unstaged: [entry('u.txt')], untracked: [entry('n.txt')] }),
  list_branches: [],
  ahead_behind: { ahead: 2, behind: 1, has_upstream: true },
  list_tree: [{ path: 'clean.md' }],
  get_log: [commit('c1')],
  list_stashes: [],
  list_tags: [],
  unpushed_commits: ['c1'],
  operation_state: null,
};

beforeEach(() => {
  resetStateForTests();
  dismissToast();
});

describe('refresh', () => {
  it('stores every answer and the badge; unpushed and the operation may be missing', async () => {
    const { unpushed_commits: _u, operation_state: _o, ...rest } = all;
    shellWith(rest);
    await refresh();
    expect(app.repo.status?.staged.map((e) => e.path)).toEqual(['s.txt']);
    expect(app.repo.commits.map((c) => c.hash)).toEqual(['c1']);
    expect([app.repo.unpushed, app.repo.opState]).toEqual([[], null]);
    expect(app.badges.a).toEqual({ dirty: 3, ahead: 2, behind: 1 });
    expect(toast.current).toBeNull();
  });

  it('one failed read stores nothing, keeps the selections and shows one error', async () => {
    const shell = shellWith(all);
    app.repo.selected = { kind: 'work', path: 'gone.txt', section: 'staged' };
    shell.fail.add('list_tags');
    await refresh();
    expect(app.repo.status).toBeNull();
    expect(app.repo.selected?.path).toBe('gone.txt');
    expect(toast.current).toEqual({ kind: 'error', text: 'list_tags failed' });
  });

  it('answers for a repository the window has left are dropped', async () => {
    shellWith(all);
    const pending = refresh();
    switchRepo('b');
    await pending;
    expect(app.repo.status).toBeNull();
    expect(app.badges.a).toBeUndefined();
  });

  it.each([
    ['the older answers last', [1, 0]],
    ['the older answers first', [0, 1]],
  ])('of two refreshes under way, the later begun is what stays shown: %s', async (_what, order) => {
    const shell = shellWith(all);
    // The first refresh reads before an action ended (one ahead), the second after it (none).
    const held: (() => void)[] = [];
    shell.answers.ahead_behind = () => {
      const ahead = held.length === 0 ? 1 : 0;
      return new Promise((r) => held.push(() => r({ ahead, behind: 0, has_upstream: true })));
    };
    const runs = [refresh(), refresh()];
    await new Promise((r) => setTimeout(r, 0));
    for (const i of order) {
      held[i]();
      await runs[i];
    }
    expect([app.repo.ab?.ahead, app.badges.a?.ahead]).toEqual([0, 0]);
  });

  it('repairs the selections: a rewritten commit and a vanished file go back', async () => {
    const shell = shellWith(all);
    app.repo.panel = 'commit';
    app.repo.history.selectedCommit = commit('old');
    app.repo.selected = { kind: 'work', path: 'committed.txt', section: 'staged' };
    app.repo.centerView = 'file';
    await refresh();
    expect([app.repo.panel, app.repo.history.selectedCommit, app.repo.selected, app.repo.centerView]).toEqual([
      'wip',
      null,
      null,
      'graph',
    ]);
    // A commit still in the log is taken as its new record and its paths reloaded.
    app.repo.panel = 'commit';
    app.repo.history.selectedCommit = commit('c1');
    shell.answers.commit_files = () => [{ path: 'x' }];
    await refresh();
    await new Promise((r) => setTimeout(r, 0));
    expect(app.repo.history.selectedCommit).toBe((app.repo.commits as unknown[])[0]);
    expect(app.repo.history.commitFiles).toEqual([{ path: 'x' }]);
  });

  it('lays out only a log it stores, and before the slower reads are in', async () => {
    const shell = shellWith(all);
    prefs.showGraph = true;
    laidOut.length = 0;
    let tags: (v: unknown) => void = () => {};
    shell.answers.list_tags = () => new Promise((r) => (tags = r));
    const first = refresh();
    await new Promise((r) => setTimeout(r, 0));
    // The log is laid out while the tags are still out.
    expect(laidOut).toHaveLength(1);
    tags([]);
    await first;
    expect(laidOut[0]).toBe(app.repo.commits);
    // An equal log keeps the shown one: nothing new is laid out.
    shell.answers.list_tags = () => [];
    const shown = app.repo.commits;
    await refresh();
    expect([laidOut.length, app.repo.commits]).toEqual([1, shown]);
    expect(app.repo.commits).toBe(shown);
    // A new log is laid out and stored.
    shell.answers.get_log = () => [commit('c2'), commit('c1')];
    await refresh();
    expect(laidOut).toHaveLength(2);
    expect(laidOut[1]).toBe(app.repo.commits);
    // With the graph off nothing is laid out.
    prefs.showGraph = false;
    shell.answers.get_log = () => [commit('c3')];
    await refresh();
    expect(laidOut).toHaveLength(2);
    prefs.showGraph = true;
  });

  it('an equal status keeps its object, yet every refresh asks the file views to read again', async () => {
    shellWith(all);
    await refresh();
    const shown = app.repo.status;
    const reads = app.repo.reads;
    await refresh();
    expect(app.repo.status).toBe(shown);
    expect(app.repo.reads).toBe(reads + 1);
  });

  it('does nothing without an active repository', async () => {
    const shell = installFakeShell();
    await refresh();
    expect(shell.calls).toEqual([]);
  });
});

describe('the file tree', () => {
  const treeReads = (shell: FakeShell) => shell.calls.filter((c) => c.name === 'list_tree').length;
  afterEach(() => {
    app.quickOpen = false;
    app.sidebarMode = 'refs';
  });

  it('is read only while a view wants it, and let go once none does', async () => {
    const shell = shellWith(all);
    await refresh();
    expect([treeReads(shell), app.repo.tree, app.repo.treeRead]).toEqual([0, [], false]);
    // Quick open asks for it at once, and the refreshes keep it current.
    app.quickOpen = true;
    await ensureTree();
    await ensureTree();
    expect([treeReads(shell), app.repo.tree]).toEqual([1, [{ path: 'clean.md' }]]);
    shell.answers.list_tree = () => [{ path: 'new.md' }];
    await refresh();
    expect([treeReads(shell), app.repo.tree]).toEqual([2, [{ path: 'new.md' }]]);
    app.quickOpen = false;
    await refresh();
    expect([treeReads(shell), app.repo.tree, app.repo.treeRead]).toEqual([2, [], false]);
    // The files view in the sidebar wants it as well, a hidden sidebar does not.
    app.sidebarMode = 'files';
    app.navVisible = false;
    await refresh();
    app.navVisible = true;
    await refresh();
    expect([treeReads(shell), app.repo.treeRead]).toEqual([3, true]);
  });

  it('a clean file on screen is dropped once the tree no longer lists it', async () => {
    const shell = shellWith(all);
    app.repo.selected = { kind: 'work', path: 'clean.md', section: null };
    app.repo.centerView = 'file';
    await refresh();
    expect(app.repo.selected?.path).toBe('clean.md');
    shell.answers.list_tree = () => [];
    await refresh();
    expect([app.repo.selected, app.repo.centerView]).toEqual([null, 'graph']);
  });

  it('an older read answering last does not replace a newer one', async () => {
    const shell = shellWith(all);
    app.quickOpen = true;
    let answer: (v: unknown) => void = () => {};
    shell.answers.list_tree = () => new Promise((r) => (answer = r));
    const slow = ensureTree();
    const first = answer;
    shell.answers.list_tree = () => [{ path: 'newer.md' }];
    await refresh();
    first([{ path: 'older.md' }]);
    await slow;
    expect(app.repo.tree).toEqual([{ path: 'newer.md' }]);
  });

  it('a read for a repository the window has left is dropped', async () => {
    const shell = shellWith(all);
    app.quickOpen = true;
    let answer: (v: unknown) => void = () => {};
    shell.answers.list_tree = () => new Promise((r) => (answer = r));
    const pending = ensureTree();
    switchRepo('b');
    answer([{ path: 'a.md' }]);
    await pending;
    expect([app.repo.tree, app.repo.treeRead]).toEqual([[], false]);
  });
});

describe('workFileStillPresent', () => {
  const st = status({ staged: [entry('s')], unstaged: [entry('u')], untracked: [entry('n')], conflicts: [entry('c')] });
  it.each([
    [{ kind: 'commit', path: 'x', hash: 'h', status: 'M' }, st, true],
    [{ kind: 'work', path: 'clean.md', section: null }, st, true],
    [{ kind: 'work', path: 'other.md', section: null }, st, false],
    [{ kind: 'work', path: 'other.md', section: null, noTree: true }, st, true],
    [{ kind: 'work', path: 's', section: 'staged' }, null, false],
    [{ kind: 'work', path: 's', section: 'staged' }, st, true],
    [{ kind: 'work', path: 'u', section: 'staged' }, st, false],
    [{ kind: 'work', path: 'c', section: 'unstaged' }, st, true],
    [{ kind: 'work', path: 'n', section: 'untracked' }, st, true],
  ] as const)('%j with %# is present: %s', (sel, s, want) => {
    const tree = 'noTree' in sel ? null : [{ path: 'clean.md' } as never];
    expect(workFileStillPresent(sel as never, s, tree)).toBe(want);
  });
});
