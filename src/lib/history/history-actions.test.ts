import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  app,
  cherryPick,
  closeCompare,
  closeFileHistory,
  compareWithCurrent,
  dismissToast,
  dropCommit,
  resetPersistForTests,
  resetSettingsForTests,
  resetStateForTests,
  resetTo,
  revertCommit,
  selectCommit,
  selectCommitFile,
  setShowGraph,
  showFileHistory,
  switchRepo,
  toast,
} from '../store.svelte';
import { flush, installFakeShell, removeFakeShell, type FakeShell } from '../testing/testing';
import type { Commit, CommitFile, DiffFile, StatusResult } from '../core/types';

const HASH = 'a1b2c3d4e5f60718293a4b5c6d7e8f9012345678';

function commit(hash: string, subject = `subject ${hash}`): Commit {
  return {
    hash,
    short: hash.slice(0, 7),
    parents: [],
    author_name: 'Ann',
    author_email: 'a@x',
    author_time: 1,
    subject,
    body: '',
    refs: [],
  };
}

function status(branch: string | null, detached = false): StatusResult {
  return {
    branch,
    upstream: null,
    oid: null,
    ahead: 0,
    behind: 0,
    detached,
    staged: [],
    unstaged: [],
    untracked: [],
    conflicts: [],
  };
}

// Answers that the test releases by hand, to put them out of order.
function deferred<T>() {
  const waiting: { args: Record<string, unknown>; resolve: (v: T) => void; reject: (e: unknown) => void }[] = [];
  const answer = (args: Record<string, unknown>) =>
    new Promise<T>((resolve, reject) => waiting.push({ args, resolve, reject }));
  return { waiting, answer };
}

let shell: FakeShell;
const calls = (name: string) => shell.calls.filter((c) => c.name === name);

beforeEach(() => {
  resetStateForTests();
  resetPersistForTests();
  resetSettingsForTests();
  dismissToast();
  shell = installFakeShell();
  app.repos = [{ id: 'r1', path: '/w/r1', display_name: 'r1' }];
  switchRepo('r1');
  // A refresh after an operation answers with nothing new.
  shell.answers.get_status = () => status('main');
  for (const n of ['list_branches', 'list_tree', 'get_log', 'list_stashes', 'list_tags', 'unpushed_commits'])
    shell.answers[n] = () => [];
  shell.answers.ahead_behind = () => ({ ahead: 0, behind: 0 });
  shell.answers.operation_state = () => null;
});
afterEach(removeFakeShell);

describe('commit selection', () => {
  it('keeps the files of the commit selected last when the answers come back out of order', async () => {
    const files = deferred<CommitFile[]>();
    shell.answers.commit_files = files.answer;
    selectCommit(commit('aaaa'));
    selectCommit(commit('bbbb'));
    expect(app.repo.panel).toBe('commit');
    const [forA, forB] = files.waiting;
    forB.resolve([{ path: 'b.txt', status: 'M', orig_path: null }]);
    await flush();
    forA.resolve([{ path: 'a.txt', status: 'A', orig_path: null }]);
    await flush();
    expect(app.repo.history.selectedCommit?.hash).toBe('bbbb');
    expect(app.repo.history.commitFiles.map((f) => f.path)).toEqual(['b.txt']);
  });

  it('drops an answer that arrives after the window moved to another repository', async () => {
    const files = deferred<CommitFile[]>();
    shell.answers.commit_files = files.answer;
    selectCommit(commit('aaaa'));
    app.repos = [...app.repos, { id: 'r2', path: '/w/r2', display_name: 'r2' }];
    switchRepo('r2');
    files.waiting[0].resolve([{ path: 'a.txt', status: 'A', orig_path: null }]);
    await flush();
    expect(app.repo.history.commitFiles).toEqual([]);
    expect(app.repo.panel).toBe('wip');
  });

  it('a failed file list leaves the list empty without a toast', async () => {
    shell.fail.add('commit_files');
    selectCommit(commit('aaaa'));
    await flush();
    expect(app.repo.history.commitFiles).toEqual([]);
    expect(toast.current).toBeNull();
  });

  it('switching graph and list keeps the selection; a commit file opens in the centre', async () => {
    shell.answers.commit_files = () => [];
    selectCommit(commit('aaaa'));
    await setShowGraph(false);
    await setShowGraph(true);
    expect(app.repo.history.selectedCommit?.hash).toBe('aaaa');
    selectCommitFile('src/a.ts', 'aaaa', 'M');
    expect(app.repo.selected).toEqual({ kind: 'commit', path: 'src/a.ts', hash: 'aaaa', status: 'M' });
    expect(app.repo.centerView).toBe('file');
    expect(shell.file.settings).toMatchObject({ show_graph: true });
  });
});

describe('file history', () => {
  it('shows only the later file when two histories are opened before the first answer', async () => {
    const log = deferred<Commit[]>();
    shell.answers.file_log = log.answer;
    void showFileHistory('a.txt');
    void showFileHistory('b.txt');
    await flush();
    expect(log.waiting.map((w) => [w.args.path, w.args.limit])).toEqual([
      ['a.txt', 200],
      ['b.txt', 200],
    ]);
    log.waiting[1].resolve([commit('bbbb')]);
    await flush();
    log.waiting[0].resolve([commit('aaaa')]);
    await flush();
    expect(app.repo.history.fileHistory).toEqual({ path: 'b.txt', commits: [commit('bbbb')], loading: false });
    expect(app.repo.panel).toBe('history');
  });

  it('drops the answer after the history was closed, and after the same file was opened again', async () => {
    const log = deferred<Commit[]>();
    shell.answers.file_log = log.answer;
    void showFileHistory('a.txt');
    await flush();
    closeFileHistory();
    log.waiting[0].resolve([commit('aaaa')]);
    await flush();
    expect(app.repo.history.fileHistory).toBeNull();
    expect(app.repo.panel).toBe('wip');

    void showFileHistory('a.txt');
    void showFileHistory('a.txt');
    await flush();
    log.waiting[2].resolve([commit('new')]);
    await flush();
    log.waiting[1].resolve([commit('old')]);
    await flush();
    expect(app.repo.history.fileHistory?.commits.map((c) => c.hash)).toEqual(['new']);
  });

  it('a file never committed: an empty loaded history and the info toast with its name', async () => {
    shell.answers.file_log = () => [];
    await showFileHistory('docs/notes.md');
    expect(app.repo.history.fileHistory).toEqual({ path: 'docs/notes.md', commits: [], loading: false });
    expect(toast.current).toEqual({ kind: 'info', text: 'notes.md has no commit history yet' });
  });

  it('a failing log shows its message and leaves an empty, loaded history', async () => {
    shell.fail.add('file_log');
    await showFileHistory('a.txt');
    expect(app.repo.history.fileHistory).toEqual({ path: 'a.txt', commits: [], loading: false });
    expect(toast.current).toEqual({ kind: 'error', text: 'file_log failed' });
  });

  it('shows the hidden right panel first', async () => {
    shell.answers.file_log = () => [commit('aaaa')];
    app.rightVisible = false;
    await showFileHistory('a.txt');
    expect(app.rightVisible).toBe(true);
  });
});

describe('branch comparison', () => {
  const files: DiffFile[] = [{ path: 'x', additions: 1, deletions: 0, patch: '' }];

  it.each([
    ['on a branch', status('main'), 'main'],
    ['on a detached HEAD', status(null, true), 'HEAD'],
    ['before any status', null, 'HEAD'],
  ])('%s compares against %s', async (_, st, base) => {
    app.repo.status = st;
    shell.answers.compare_refs = () => files;
    await compareWithCurrent('feature');
    expect(calls('compare_refs').map((c) => c.args)).toEqual([{ repoPath: '/w/r1', base, target: 'feature' }]);
    expect(app.repo.history.compare).toEqual({ base, target: 'feature', files });
    expect(app.repo.centerView).toBe('compare');
    expect(app.busy).toBe(false);
    closeCompare();
    expect([app.repo.centerView, app.repo.history.compare]).toEqual(['graph', null]);
  });

  it('the current branch against itself: an info toast and no command', async () => {
    app.repo.status = status('main');
    await compareWithCurrent('main');
    expect(calls('compare_refs')).toEqual([]);
    expect(toast.current).toEqual({ kind: 'info', text: "That's the current branch." });
  });

  it('a failure shows its message and keeps the view', async () => {
    app.repo.status = status('main');
    app.repo.centerView = 'file';
    shell.fail.add('compare_refs');
    await compareWithCurrent('nope');
    expect(app.repo.centerView).toBe('file');
    expect(app.repo.history.compare).toBeNull();
    expect(toast.current).toEqual({ kind: 'error', text: 'compare_refs failed' });
  });
});

describe("the row menu's operations", () => {
  function answerQuestion(yes: boolean) {
    const asked: string[] = [];
    shell.answers['dialog.message'] = (a) => {
      asked.push(a.message as string);
      return yes ? 'Yes' : 'No';
    };
    return asked;
  }
  const PUSHED =
    '\n\n\u26A0\uFE0F This commit appears to be already pushed \u2014 dropping it will require a force-push.';

  it.each([
    [
      'drop, not pushed yet',
      [HASH],
      () => dropCommit(HASH, 'Fix it'),
      `Drop this commit?\n\na1b2c3d  Fix it\n\nIt will be removed from history (rewrites the branch).`,
    ],
    [
      'drop, already pushed',
      [],
      () => dropCommit(HASH, 'Fix it'),
      `Drop this commit?\n\na1b2c3d  Fix it\n\nIt will be removed from history (rewrites the branch).${PUSHED}`,
    ],
    [
      'hard reset to a hash',
      [],
      () => resetTo(HASH, 'hard'),
      'Hard reset to a1b2c3d? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.',
    ],
    ['soft reset to a branch', [], () => resetTo('feature/x', 'soft'), 'Reset (soft) the current branch to feature/x?'],
    ['revert', [], () => revertCommit(HASH), 'Revert a1b2c3d? This creates a new commit undoing its changes.'],
  ])('%s asks its question; "no" runs nothing and no refresh', async (_, unpushed, act, question) => {
    app.repo.unpushed = unpushed;
    const asked = answerQuestion(false);
    await act();
    expect(asked).toEqual([question]);
    expect(shell.calls.map((c) => c.name)).toEqual(['dialog.message']);
  });

  it('a cherry-pick with an empty answer says "Cherry-picked" and refreshes', async () => {
    shell.answers.cherry_pick = () => '';
    await cherryPick(HASH);
    expect(toast.current).toEqual({ kind: 'info', text: 'Cherry-picked' });
    expect(calls('get_log')).toHaveLength(1);
  });

  it('a refused drop shows the failure and still refreshes', async () => {
    answerQuestion(true);
    shell.fail.add('drop_commit');
    await dropCommit(HASH, 'Merge');
    expect(toast.current).toEqual({ kind: 'error', text: 'drop_commit failed' });
    expect(calls('get_log')).toHaveLength(1);
  });
});
