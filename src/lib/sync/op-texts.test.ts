import { describe, expect, it } from 'vitest';
import {
  bannerDetail,
  bannerTitle,
  dropQuestion,
  firstRemoteLine,
  isPushRejected,
  opLabel,
  resetQuestion,
} from './op-texts';
import { readTestData } from '../testing/data/git.mjs';
import type { OpState } from '../core/types';

const HASH = '0123456789abcdef0123456789abcdef01234567';

const op = (over: Partial<OpState> = {}): OpState => ({
  kind: 'cherry_pick',
  branch: null,
  step: null,
  total: null,
  can_skip: true,
  ...over,
});
describe('history operation questions', () => {
  it('drop names the commit, and warns when it is not in the unpushed list', () => {
    expect(dropQuestion(HASH, 'Fix it', [HASH])).toBe(
      'Drop this commit?\n\n0123456  Fix it\n\nIt will be removed from history (rewrites the branch).',
    );
    expect(dropQuestion(HASH, 'Fix it', [])).toBe(
      'Drop this commit?\n\n0123456  Fix it\n\nIt will be removed from history (rewrites the branch).\n\n⚠️ This commit appears to be already pushed — dropping it will require a force-push.',
    );
  });

  it.each([
    [HASH, 'soft', 'Reset (soft) the current branch to 0123456?'],
    ['ABCDEF0', 'mixed', 'Reset (mixed) the current branch to ABCDEF0?'],
    [
      'feature/x',
      'hard',
      'Hard reset to feature/x? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.',
    ],
    ['abc12', 'mixed', 'Reset (mixed) the current branch to abc12?'],
  ] as const)('reset to %s (%s) asks %j', (target, mode, q) => {
    expect(resetQuestion(target, mode)).toBe(q);
  });
});

describe('the banner', () => {
  it.each([
    [op({ kind: 'rebase', step: 2, total: 5, branch: 'main' }), 'Rebase of main in progress — commit 2 of 5'],
    [op({ kind: 'rebase', step: 2, total: 5 }), 'Rebase in progress — commit 2 of 5'],
    [op({ kind: 'rebase', step: null, total: 5 }), 'Rebase in progress'],
    [op({ kind: 'rebase', step: 0, total: 5 }), 'Rebase in progress'],
    [op(), 'Cherry-pick in progress'],
    [op({ kind: 'merge', step: 1, total: 1 }), 'Merge in progress'],
  ])('banner title of %j', (o, title) => {
    expect(bannerTitle(o)).toBe(title);
  });

  it('banner detail by the number of conflicts', () => {
    expect(bannerDetail('merge', 1)).toBe('1 file still conflicted. Resolve it and stage the result, then continue.');
    expect(bannerDetail('merge', 3)).toBe(
      '3 files still conflicted. Resolve them and stage the result, then continue.',
    );
    expect(bannerDetail('cherry_pick', 0)).toBe('Conflicts are resolved. Continue to finish the cherry-pick.');
    expect(['merge', 'rebase', 'revert', 'cherry_pick'].map((k) => opLabel(k as never))).toEqual([
      'merge',
      'rebase',
      'revert',
      'cherry-pick',
    ]);
  });
});

describe('reading a push answer', () => {
  it.each([
    ['accepted-new-branch.txt', 'main', false],
    ['accepted-to-protected-path.txt', 'main', false],
    ['accepted-branch-fix-blocked-login.txt', 'fix-blocked-login', false],
    ['accepted-fix-blocked-login-with-pr-link.txt', 'fix-blocked-login', false],
    ['up-to-date.txt', 'main', false],
    ['rejected-non-fast-forward.txt', 'main', true],
    ['refused-by-hook.txt', 'main', true],
  ])('%s (branch %s) counts as rejected: %s', (file, branch, rejected) => {
    const out = readTestData(`push/${file}`);
    const url = /^To (.+)$/m.exec(out)?.[1] ?? null;
    expect(isPushRejected(out, branch, url)).toBe(rejected);
  });

  it.each([
    ['remote: error: GH006: Protected branch update failed for refs/heads/main.', true],
    ['remote: Permission to acme/app.git denied to bob.', true],
    ['error: src refspec main does not match any', false],
    [' ! [remote rejected] main -> main (protected branch hook declined)', true],
    ['hint: Updates were rejected because the tip is behind', false],
    ['remote: Resolving deltas: 100% (2/2), done.\nTo git@host:team/blocked.git\n   1..2  main -> main', false],
  ])('line %j counts as rejected: %s', (out, rejected) => {
    expect(isPushRejected(out, 'main', null)).toBe(rejected);
  });

  it.each([
    ['refused-by-hook.txt', 'GL-HOOK-ERR: You are not allowed to push to the protected branch main'],
    ['rejected-non-fast-forward.txt', '! [rejected]        main -> main (fetch first)'],
    ['accepted-new-branch.txt', 'To /tmp/vpush/protected.git'],
    [
      'accepted-fix-blocked-login-with-pr-link.txt',
      "Create a pull request for 'fix-blocked-login' on GitHub by visiting:",
    ],
  ])('firstRemoteLine of %s', (file, line) => {
    expect(firstRemoteLine(readTestData(`push/${file}`))).toBe(line);
  });

  it('firstRemoteLine skips progress and names the telling line', () => {
    const out = 'remote: Counting objects: 3\nremote: error: protected branch main\n ! [remote rejected] main -> main';
    expect(firstRemoteLine(out)).toBe('error: protected branch main');
    expect(firstRemoteLine('\n\n')).toBe('');
  });
});
