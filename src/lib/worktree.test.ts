import { beforeEach, describe, expect, it } from 'vitest';
import { app, dismissToast, resetStateForTests, switchRepo, toast } from './store.svelte';
import { refresh, workFileStillPresent } from './worktree.svelte';
import { installFakeShell, statusOf as status, type FakeShell } from './testing';
import type { StatusResult } from './types';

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

  it('repairs the selections: a rewritten commit and a vanished file go back', async () => {
    const shell = shellWith(all);
    app.repo.panel = 'commit';
    app.repo.selectedCommit = commit('old');
    app.repo.selected = { kind: 'work', path: 'committed.txt', section: 'staged' };
    app.repo.centerView = 'file';
    await refresh();
    expect([app.repo.panel, app.repo.selectedCommit, app.repo.selected, app.repo.centerView]).toEqual([
      'wip',
      null,
      null,
      'graph',
    ]);
    // A commit still in the log is taken as its new record and its paths reloaded.
    app.repo.panel = 'commit';
    app.repo.selectedCommit = commit('c1');
    shell.answers.commit_files = () => [{ path: 'x' }];
    await refresh();
    await new Promise((r) => setTimeout(r, 0));
    expect(app.repo.selectedCommit).toBe((app.repo.commits as unknown[])[0]);
    expect(app.repo.commitFiles).toEqual([{ path: 'x' }]);
  });

  it('does nothing without an active repository', async () => {
    const shell = installFakeShell();
    await refresh();
    expect(shell.calls).toEqual([]);
  });
});

describe('workFileStillPresent', () => {
  const st = status({ staged: [entry('s')], unstaged: [entry('u')], untracked: [entry('n')], conflicts: [entry('c')] });
  it.each([
    [{ kind: 'commit', path: 'x', hash: 'h', status: 'M' }, st, true],
    [{ kind: 'work', path: 'clean.md', section: null }, st, true],
    [{ kind: 'work', path: 'other.md', section: null }, st, false],
    [{ kind: 'work', path: 's', section: 'staged' }, null, false],
    [{ kind: 'work', path: 's', section: 'staged' }, st, true],
    [{ kind: 'work', path: 'u', section: 'staged' }, st, false],
    [{ kind: 'work', path: 'c', section: 'unstaged' }, st, true],
    [{ kind: 'work', path: 'n', section: 'untracked' }, st, true],
  ] as const)('%j with %# is present: %s', (sel, s, want) => {
    expect(workFileStillPresent(sel, s, [{ path: 'clean.md' } as never])).toBe(want);
  });
});
