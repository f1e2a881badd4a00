import { beforeEach, describe, expect, it } from 'vitest';
import {
  app,
  applyHunk,
  cloneRepo,
  amend,
  commit,
  discard,
  discardAll,
  dismissToast,
  headIsPushed,
  removeRepo,
  resetStateForTests,
  stage,
  stageAll,
  stageIgnored,
  switchRepo,
  toast,
  toggleExpandedDir,
} from '../store.svelte';
import { clonePreviewName } from '../repos/clone';
import {
  REFRESH_READS as READS,
  answerRefreshReads,
  entry,
  installFakeShell,
  statusOf as status,
  type FakeShell,
} from '../testing/testing';
import type { StatusResult } from '../core/types';

// A repository that answers every read of a refresh, and null to changes.
function repoShell(st: StatusResult = status(), yes = true): FakeShell {
  const shell = installFakeShell();
  answerRefreshReads(shell, { get_status: st });
  for (const c of ['stage_path', 'unstage_path', 'discard_path', 'discard_all', 'apply_patch', 'store.set'])
    shell.answers[c] = () => null;
  shell.answers['dialog.message'] = () => (yes ? 'Yes' : 'No');
  app.repos = [
    { id: 'a', path: '/w/a', display_name: 'a' },
    { id: 'b', path: '/w/b', display_name: 'b' },
  ];
  switchRepo('a');
  app.repo.status = st;
  return shell;
}

const names = (s: FakeShell) => s.calls.map((c) => c.name).filter((n) => !READS.includes(n) && !n.startsWith('store.'));
const refreshed = (s: FakeShell) => s.calls.some((c) => c.name === 'get_status');
const question = (s: FakeShell) => s.calls.find((c) => c.name === 'dialog.message')?.args.message;

beforeEach(() => {
  resetStateForTests();
  dismissToast();
});

describe('whole-file staging', () => {
  it('stage answers its outcome and refreshes after a failure too', async () => {
    const shell = repoShell();
    expect(await stage('a.txt')).toBe(true);
    expect(shell.calls.find((c) => c.name === 'stage_path')?.args).toEqual({
      repoPath: '/w/a',
      path: 'a.txt',
      force: false,
    });
    shell.calls.length = 0;
    shell.fail.add('stage_path');
    expect(await stage('a.txt')).toBe(false);
    expect(refreshed(shell)).toBe(true);
    expect(toast.current).toEqual({ kind: 'error', text: 'stage_path failed' });
  });

  it('stageIgnored asks first; "no" runs nothing, a failed force-stage shows only its error', async () => {
    let shell = repoShell(status(), false);
    await stageIgnored('conf/.env');
    expect(question(shell)).toBe(
      'conf/.env is excluded by .gitignore.\n\nAdding it will commit .env to the repository, overriding that rule. Files are often ignored because they contain local settings or secrets — check its contents first.\n\nAdd it anyway?',
    );
    expect(names(shell)).toEqual(['dialog.message']);
    shell = repoShell();
    await stageIgnored('conf/.env');
    expect(shell.calls.find((c) => c.name === 'stage_path')?.args.force).toBe(true);
    expect(toast.current?.text).toBe('Added .env (overriding .gitignore)');
    shell = repoShell();
    shell.fail.add('stage_path');
    await stageIgnored('conf/.env');
    expect(toast.current).toEqual({ kind: 'error', text: 'stage_path failed' });
  });

  it('stageAll stages the root in one run without conflicts, each path alone with them', async () => {
    let shell = repoShell(status({ unstaged: [entry('m')], untracked: [entry('n', '?')] }));
    await stageAll();
    expect(shell.calls.filter((c) => c.name === 'stage_path').map((c) => c.args.path)).toEqual(['.']);
    expect(refreshed(shell)).toBe(true);

    shell = repoShell(
      status({ unstaged: [entry('m'), entry('m2')], untracked: [entry('n', '?')], conflicts: [entry('c', 'U')] }),
    );
    let n = 0;
    shell.answers.stage_path = () => {
      if (++n === 2) throw { kind: 'git', message: 'locked' };
      return null;
    };
    await stageAll();
    // The first failure ends the loop; the conflicted path is never staged.
    expect(shell.calls.filter((c) => c.name === 'stage_path').map((c) => c.args.path)).toEqual(['m', 'm2']);
    expect(toast.current?.text).toBe('locked');
    expect(refreshed(shell)).toBe(true);
  });

  it.each([
    ['unstaged', 'Discard changes to\n\na/b.txt\n\nThis cannot be undone.', false],
    ['untracked', 'Delete untracked file\n\na/b.txt\n\nThis cannot be undone.', true],
  ] as const)('discard of an %s file asks first, and "no" runs nothing', async (section, q, untracked) => {
    let shell = repoShell(status(), false);
    await discard('a/b.txt', section);
    expect(question(shell)).toBe(q);
    expect(names(shell)).toEqual(['dialog.message']);
    expect(refreshed(shell)).toBe(false);
    shell = repoShell();
    await discard('a/b.txt', section);
    expect(shell.calls.find((c) => c.name === 'discard_path')?.args).toEqual({
      repoPath: '/w/a',
      path: 'a/b.txt',
      untracked,
    });
    expect(refreshed(shell)).toBe(true);
  });

  it('discardAll counts every list, asks, and does nothing without changes or on "no"', async () => {
    let shell = repoShell(status({ staged: [entry('s')], unstaged: [entry('s')], untracked: [entry('n', '?')] }));
    await discardAll();
    expect(question(shell)).toBe(
      'Discard ALL 3 changes in the working tree?\n\nThis resets tracked files to HEAD and deletes untracked files. It cannot be undone.',
    );
    expect(names(shell)).toEqual(['dialog.message', 'discard_all']);
    expect(toast.current?.text).toBe('Discarded all changes');

    shell = repoShell(status({ untracked: [entry('n', '?')] }), false);
    await discardAll();
    expect(question(shell)).toMatch(/^Discard ALL 1 change in the working tree\?/);
    expect(names(shell)).toEqual(['dialog.message']);

    shell = repoShell(status());
    await discardAll();
    expect(shell.calls).toEqual([]);
  });
});

describe('conflict markers before staging', () => {
  const MARKED = '<<<<<<< HEAD\r\nours\r\n=======\r\ntheirs\r\n>>>>>>> other\r\n';
  const conflicted = status({
    unstaged: [entry('a.txt')],
    conflicts: [entry('src/c.txt', 'U'), entry('src/clean.txt', 'U'), entry('gone.txt', 'D')],
  });
  // The work tree's texts by path; a path not listed cannot be read.
  function markedShell(yes: boolean, texts: Record<string, string> = { 'src/c.txt': MARKED, 'src/clean.txt': 'ok\n' }) {
    const shell = repoShell(conflicted, yes);
    shell.answers.get_file_content = (args) => {
      const text = texts[args.path as string];
      if (text === undefined) throw { kind: 'parse', message: 'No such file' };
      return { kind: 'text', text, data_url: null, mime: null, ext: 'txt', size: text.length, no_final_newline: false };
    };
    return shell;
  }
  const questions = (s: FakeShell) => s.calls.filter((c) => c.name === 'dialog.message').map((c) => c.args.message);
  const staged = (s: FakeShell) => s.calls.filter((c) => c.name === 'stage_path').map((c) => c.args.path);

  it('a marked conflicted file asks first, No the default; "no" stages nothing and runs no refresh', async () => {
    const shell = markedShell(false);
    expect(await stage('src/c.txt')).toBe(false);
    expect(questions(shell)).toEqual(['src/c.txt still holds conflict markers. Stage it anyway?']);
    expect(shell.calls.find((c) => c.name === 'dialog.message')?.args.buttons).toBe('YesNo');
    expect(staged(shell)).toEqual([]);
    expect(refreshed(shell)).toBe(false);
  });

  it('"yes" stages it', async () => {
    const shell = markedShell(true);
    expect(await stage('src/c.txt')).toBe(true);
    expect(staged(shell)).toEqual(['src/c.txt']);
    expect(refreshed(shell)).toBe(true);
  });

  it.each([
    ['a conflicted file without markers', 'src/clean.txt', ['src/clean.txt']],
    ['a conflicted file that cannot be read (deleted on one side)', 'gone.txt', ['gone.txt']],
  ])('%s stages without a question', async (_what, path, read) => {
    const shell = markedShell(false);
    expect(await stage(path)).toBe(true);
    expect(shell.calls.filter((c) => c.name === 'get_file_content').map((c) => c.args.path)).toEqual(read);
    expect(questions(shell)).toEqual([]);
    expect(staged(shell)).toEqual([path]);
  });

  it('a file that is not conflicted is staged without reading it', async () => {
    const shell = markedShell(false, { 'a.txt': MARKED });
    expect(await stage('a.txt')).toBe(true);
    expect(names(shell)).toEqual(['stage_path']);
  });

  it('a folder asks for each marked conflicted file below it; one "no" stages nothing', async () => {
    let shell = markedShell(false, { 'src/c.txt': MARKED, 'src/clean.txt': MARKED });
    await stage('src');
    expect(questions(shell)).toEqual(['src/c.txt still holds conflict markers. Stage it anyway?']);
    expect(staged(shell)).toEqual([]);
    shell = markedShell(true, { 'src/c.txt': MARKED, 'src/clean.txt': MARKED });
    await stage('src');
    expect(questions(shell)).toHaveLength(2);
    expect(staged(shell)).toEqual(['src']);
  });

  it('the root takes every conflict along; Stage all leaves them out and asks nothing', async () => {
    const shell = markedShell(false);
    expect(await stage('.')).toBe(false);
    expect(questions(shell)).toEqual(['src/c.txt still holds conflict markers. Stage it anyway?']);
    await stageAll();
    expect(questions(shell)).toHaveLength(1);
    expect(staged(shell)).toEqual(['a.txt']);
  });

  it('a window that moved on to another repository while the file was read stages nothing', async () => {
    const shell = markedShell(true);
    let release!: () => void;
    shell.answers.get_file_content = () =>
      new Promise(
        (r) =>
          (release = () =>
            r({
              kind: 'text',
              text: MARKED,
              data_url: null,
              mime: null,
              ext: 'txt',
              size: 1,
              no_final_newline: false,
            })),
      );
    const pending = stage('src/c.txt');
    await new Promise((r) => setTimeout(r, 0));
    switchRepo('b');
    release();
    expect(await pending).toBe(false);
    expect(questions(shell)).toEqual([]);
    expect(staged(shell)).toEqual([]);
  });
});

describe('applyHunk', () => {
  it('refreshes after success only: a refused patch leaves the lists as they were, yet the diff is read again', async () => {
    const shell = repoShell();
    shell.fail.add('apply_patch');
    const reads = app.repo.reads;
    await applyHunk('p', true, false);
    expect(refreshed(shell)).toBe(false);
    expect(app.repo.reads).toBe(reads + 1);
    expect(toast.current?.text).toBe('apply_patch failed');
    shell.fail.clear();
    await applyHunk('p', false, true);
    expect(shell.calls.filter((c) => c.name === 'apply_patch').at(-1)?.args).toEqual({
      repoPath: '/w/a',
      patch: 'p',
      cached: false,
      reverse: true,
    });
    expect(refreshed(shell)).toBe(true);
  });
});

describe('commit', () => {
  it.each([
    ['[main 1a2b3c] Fix\n 1 file changed', '[main 1a2b3c] Fix'],
    ['', 'Committed'],
  ])('toasts the first line of %j', async (summary, want) => {
    const shell = repoShell();
    shell.answers.commit = () => ({ summary });
    expect(await commit('Fix', false)).toBe(true);
    expect(toast.current).toEqual({ kind: 'info', text: want });
  });

  it('a rejected commit answers false, still refreshes, and marks the busy action while it runs', async () => {
    const shell = repoShell();
    let during: string | null = null;
    shell.answers.commit = () => {
      during = app.busyAction;
      throw { kind: 'git', message: 'hook said no' };
    };
    expect(await commit('Fix', false)).toBe(false);
    expect(during).toBe('commit');
    expect([app.busy, app.busyAction]).toEqual([false, null]);
    expect(refreshed(shell)).toBe(true);
    expect(toast.current?.text).toBe('hook said no');
  });

  it('a result that arrives after the window moved on names the repository it committed in', async () => {
    const shell = repoShell();
    let release!: () => void;
    shell.answers.commit = () => new Promise((r) => (release = () => r({ summary: 'done' })));
    const pending = commit('Fix', false);
    await new Promise((r) => setTimeout(r, 0));
    switchRepo('b');
    release();
    await pending;
    expect(toast.current).toEqual({ kind: 'info', text: 'In a: done' });
  });

  it('headIsPushed counts a failure as not pushed', async () => {
    const shell = repoShell();
    shell.answers.head_is_pushed = () => true;
    expect(await headIsPushed()).toBe(true);
    shell.fail.add('head_is_pushed');
    expect(await headIsPushed()).toBe(false);
  });

  it('amend asks only when HEAD is pushed; "no" runs nothing', async () => {
    let shell = repoShell(status(), false);
    shell.answers.commit = () => ({ summary: 'x' });
    shell.answers.head_is_pushed = () => true;
    expect(await amend('')).toBe(false);
    expect(question(shell)).toMatch(/^The current commit \(HEAD\) appears to be already pushed\./);
    expect(names(shell)).toEqual(['head_is_pushed', 'dialog.message']);
    shell = repoShell(status(), false);
    shell.answers.commit = () => ({ summary: 'x' });
    shell.answers.head_is_pushed = () => false;
    expect(await amend('New')).toBe(true);
    expect(names(shell)).toEqual(['head_is_pushed', 'commit']);
    expect(shell.calls.find((c) => c.name === 'commit')?.args).toEqual({
      repoPath: '/w/a',
      message: 'New',
      amend: true,
    });
  });
});

describe('registry', () => {
  it('cloneRepo sends the trimmed address, registers once and activates', async () => {
    const shell = repoShell();
    shell.answers.clone_repo = () => ({ id: 'c', path: '/w/c', display_name: 'c' });
    await cloneRepo('  https://h/o/c.git \n', '/w');
    expect(shell.calls.find((c) => c.name === 'clone_repo')?.args).toEqual({
      url: 'https://h/o/c.git',
      destParent: '/w',
    });
    expect(app.activeRepoId).toBe('c');
    expect(toast.current?.text).toBe('Cloned c');
    await cloneRepo('https://h/o/c.git', '/w');
    expect(app.repos.map((r) => r.id)).toEqual(['a', 'b', 'c']);
  });

  it('a failed clone changes neither the list nor the active repository', async () => {
    const shell = repoShell();
    shell.fail.add('clone_repo');
    await cloneRepo('bad', '/w');
    expect([app.repos.length, app.activeRepoId, toast.current?.text]).toEqual([2, 'a', 'clone_repo failed']);
  });

  it('removing the active repository activates the first remaining one; the last leaves none', async () => {
    const shell = repoShell();
    await removeRepo('a');
    expect(app.activeRepoId).toBe('b');
    expect(refreshed(shell)).toBe(true);
    shell.calls.length = 0;
    await removeRepo('b');
    expect([app.activeRepoId, app.repo.status, refreshed(shell)]).toEqual([null, null, false]);
  });

  it.each([
    ['https://github.com/owner/repo.git', 'repo'],
    ['  git@github.com:owner/repo.git/ ', 'repo'],
    ['git@host:repo.git', 'repo'],
    ['https://h/o/repo.git.git', 'repo.git'],
    ['', ''],
  ])('the dialog previews %j as %j', (url, want) => {
    expect(clonePreviewName(url)).toBe(want);
  });
});

describe('expanded folders', () => {
  it('toggles a key and persists the list under "ui"', async () => {
    const shell = repoShell();
    await toggleExpandedDir('staged:src');
    await toggleExpandedDir('conflicts:src');
    await toggleExpandedDir('staged:src');
    expect(app.expandedDirs).toEqual(['conflicts:src']);
    const ui = shell.calls.filter((c) => c.name === 'store.set' && c.args.key === 'ui').at(-1)?.args.value as Record<
      string,
      unknown
    >;
    expect(ui.expanded_dirs).toEqual(['conflicts:src']);
  });
});
