import { beforeEach, describe, expect, it } from 'vitest';
import { app, dismissToast, resetStateForTests, resolvePrompt, switchRepo, toast } from '../store.svelte';
import {
  abortOperation,
  cherryPick,
  continueOperation,
  createBranchAt,
  dropCommit,
  rebaseOnto,
  resetTo,
  revertCommit,
  skipOperation,
} from './operations.svelte';
import {
  REFRESH_READS as READS,
  answerRefreshReads,
  flush,
  installFakeShell,
  statusOf,
  type FakeShell,
} from '../testing/testing';
import type { OpState, StatusResult } from '../core/types';

const status = (conflicts = 0): StatusResult =>
  statusOf({
    conflicts: Array.from({ length: conflicts }, (_, i) => ({ path: `c${i}`, status: 'U', orig_path: null })),
  });

const HASH = '0123456789abcdef0123456789abcdef01234567';

let shell: FakeShell;
let questions: string[];

function windowOn(answer: 'Yes' | 'No' = 'Yes'): void {
  shell = installFakeShell();
  questions = [];
  answerRefreshReads(shell);
  shell.answers['dialog.message'] = (a) => {
    questions.push(a.message as string);
    return answer;
  };
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
}

const ran = () => shell.calls.map((c) => c.name).filter((n) => !READS.includes(n) && n !== 'dialog.message');
const refreshed = () => shell.calls.some((c) => c.name === 'get_status');

beforeEach(() => {
  resetStateForTests();
  dismissToast();
});

describe('history operations', () => {
  it.each([
    ['revert', () => revertCommit(HASH), 'Revert 0123456? This creates a new commit undoing its changes.'],
    ['rebase', () => rebaseOnto('origin/main'), 'Rebase the current branch onto "origin/main"?'],
    [
      'hard reset',
      () => resetTo(HASH, 'hard'),
      'Hard reset to 0123456? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.',
    ],
  ])('"no" to the %s question runs nothing and does not refresh', async (_what, act, question) => {
    windowOn('No');
    await act();
    expect(questions).toEqual([question]);
    expect(ran()).toEqual([]);
    expect(refreshed()).toBe(false);
  });

  it('answers become the toast, an empty one the fixed text; failures are error toasts and still refresh', async () => {
    windowOn();
    shell.answers.cherry_pick = () => '';
    await cherryPick(HASH);
    expect(toast.current).toEqual({ kind: 'info', text: 'Cherry-picked' });
    shell.answers.revert_commit = () => '[main 1234567] Revert "x"\n 1 file changed';
    await revertCommit(HASH);
    expect(toast.current?.text).toBe('[main 1234567] Revert "x"\n 1 file changed');
    shell.fail.add('rebase_onto');
    await rebaseOnto('main');
    expect(toast.current).toEqual({ kind: 'error', text: 'rebase_onto failed' });
    expect(shell.calls.filter((c) => c.name === 'get_status')).toHaveLength(3);
  });

  it('drop asks with the commit, without the force-push warning for an unpushed one', async () => {
    windowOn();
    app.repo.unpushed = [HASH];
    shell.answers.drop_commit = () => null;
    await dropCommit(HASH, 'Fix it');
    expect(questions[0]).not.toContain('force-push');
    expect(toast.current?.text).toBe('Dropped 0123456');
  });

  it('create branch at: a blank name runs nothing; a name is trimmed', async () => {
    windowOn();
    shell.answers.create_branch_at = () => null;
    let pending = createBranchAt('abc1234');
    expect(app.prompt).toMatchObject({
      title: 'Create branch',
      label: 'New branch from abc1234 (checks it out)',
      placeholder: 'feature/my-branch',
      confirmLabel: 'Create & switch',
    });
    resolvePrompt('   ');
    await pending;
    expect(ran()).toEqual([]);
    pending = createBranchAt('abc1234');
    resolvePrompt('  topic  ');
    await pending;
    expect(shell.calls.find((c) => c.name === 'create_branch_at')?.args).toEqual({
      repoPath: '/w/a',
      name: 'topic',
      start: 'abc1234',
    });
  });
});

describe('a stopped operation', () => {
  const op = (over: Partial<OpState> = {}): OpState => ({
    kind: 'cherry_pick',
    branch: null,
    step: null,
    total: null,
    can_skip: true,
    ...over,
  });

  it('continue is refused on the page while conflicts remain', async () => {
    windowOn();
    app.repo.opState = op({ kind: 'merge' });
    app.repo.status = status(2);
    await continueOperation();
    expect(toast.current).toEqual({
      kind: 'error',
      text: 'Still 2 conflicted file(s) to resolve and stage before the merge can continue.',
    });
    expect(ran()).toEqual([]);
    expect(refreshed()).toBe(false);
  });

  it("abort and skip ask with the operation's name, send its kind, and say what happened", async () => {
    windowOn();
    app.repo.opState = op();
    shell.answers.abort_operation = () => 'x';
    shell.answers.skip_operation = () => 'x';
    await skipOperation();
    expect(toast.current?.text).toBe('Skipped a commit in the cherry-pick');
    app.repo.opState = op();
    await abortOperation();
    expect(questions).toEqual([
      "Skip this commit?\n\nThe commit that's currently stuck will be dropped from the cherry-pick and its changes will not be applied.",
      "Abort the cherry-pick?\n\nThe repository goes back to where it was before the cherry-pick started. Any conflict resolutions you've made will be lost.",
    ]);
    expect(shell.calls.find((c) => c.name === 'abort_operation')?.args).toEqual({
      repoPath: '/w/a',
      kind: 'cherry_pick',
    });
    expect(toast.current?.text).toBe('Aborted the cherry-pick');
  });

  it('continue runs as "continue" and nothing runs without a stopped operation', async () => {
    windowOn();
    await continueOperation();
    expect(ran()).toEqual([]);
    app.repo.opState = op({ kind: 'rebase' });
    app.repo.status = status(0);
    let seen: unknown = null;
    shell.answers.continue_operation = () => {
      seen = app.busyAction;
      return '';
    };
    await continueOperation();
    await flush();
    expect(seen).toBe('continue');
    expect(toast.current?.text).toBe('Continued the rebase');
  });
});
