import { beforeEach, describe, expect, it } from 'vitest';
import { app, dismissToast, resetStateForTests, switchRepo, toast } from '../store.svelte';
import {
  addReviewer,
  applyAccountFix,
  createPR,
  loadPRs,
  mergePR,
  removeReviewer,
  selectPR,
  setView,
  submitReview,
} from './prs.svelte';
import { dismissAccountFix, offerAccountFix, refreshGhAccounts, resetAccountsForTests } from './accounts.svelte';
import { isAccountAccessError, accountFixTitle, ownerSlug } from './account-fix';
import { prMergeBlockReason } from './acting';
import { installNetHooks } from '../boot.svelte';
import { resetNetHooks } from '../store/net-hooks';
import { pushBranch } from '../sync/sync.svelte';
import { continueOperation } from '../sync/operations.svelte';
import { answerRefreshReads, flush, installFakeShell, statusOf, type FakeShell } from '../testing/testing';
import { prDetail } from '../testing/testing-prs';
import type { GhInfo, GitError, PrDetail } from '../core/types';

let shell: FakeShell;

const github = { provider: 'github', host: 'github.com', owner: 'acme', pr_url: '' };
const info = (...users: [string, boolean][]): GhInfo => ({
  installed: true,
  accounts: users.map(([user, active]) => ({ user, active })),
});
const calls = (name: string) => shell.calls.filter((c) => c.name === name);
const names = () => shell.calls.map((c) => c.name).filter((n) => !n.startsWith('store.'));
const refused = (message: string, kind = 'git'): GitError => ({ kind, message });

// A window on repositories "a" and "b", on "a", with pull request 7 of "a" open.
async function windowOn(detail: Partial<PrDetail> = {}): Promise<void> {
  shell = installFakeShell();
  answerRefreshReads(shell);
  shell.answers.repo_provider = () => github;
  shell.answers.pr_list = () => [];
  shell.answers.pr_view = () => prDetail(detail);
  shell.answers.pr_files = () => [];
  shell.answers.gh_accounts = () => info(['bob', true], ['acme', false]);
  shell.answers.gh_switch = () => null;
  app.repos = [
    { id: 'a', path: '/w/a', display_name: 'a' },
    { id: 'b', path: '/w/b', display_name: 'b' },
  ];
  switchRepo('a');
  setView('prs');
  await selectPR(7);
  await flush();
  shell.calls.length = 0;
}

// A reply the test lets go when it wants.
function held<T>() {
  let answer!: (v: T) => void;
  const promise = new Promise<T>((res) => (answer = res));
  return { promise, answer };
}

beforeEach(() => {
  resetStateForTests();
  resetAccountsForTests();
  resetNetHooks();
  dismissToast();
});

describe('the merge rule', () => {
  const open = (over: Partial<PrDetail>) => prDetail({ state: 'OPEN', ...over });
  it.each([
    [null, 'This pull request is not open.'],
    [prDetail({ state: 'MERGED', checks: 'fail' }), 'This pull request is not open.'],
    [prDetail({ state: 'CLOSED' }), 'This pull request is not open.'],
    // The checks come before the merge state.
    [open({ checks: 'fail', merge_state_status: 'DRAFT' }), 'Checks are failing.'],
    [open({ checks: 'pending', mergeable: 'CONFLICTING' }), 'Checks are still running.'],
    [open({ mergeable: 'CONFLICTING', merge_state_status: 'BLOCKED' }), 'This branch has conflicts.'],
    [open({ merge_state_status: 'BLOCKED' }), 'Required checks or reviews are not satisfied.'],
    [open({ merge_state_status: 'BEHIND' }), 'This branch must be updated with the base branch first.'],
    [open({ merge_state_status: 'DIRTY' }), 'This branch has conflicts.'],
    [open({ merge_state_status: 'DRAFT' }), 'Draft pull requests cannot be merged.'],
    [open({ merge_state_status: 'UNSTABLE', checks: 'pass' }), 'Checks are failing.'],
    [open({ merge_state_status: 'CLEAN', checks: 'pass' }), null],
    [open({ mergeable: 'UNKNOWN', merge_state_status: null }), null],
  ])('case %#', (p, reason) => {
    expect(prMergeBlockReason(p)).toBe(reason);
  });
});

describe('merging', () => {
  it('a blocked pull request asks nothing and calls nothing', async () => {
    await windowOn({ merge_state_status: 'BEHIND' });
    await mergePR('squash');
    expect(names()).toEqual([]);
    expect(toast.current).toEqual({
      kind: 'error',
      text: 'Cannot merge PR #7: This branch must be updated with the base branch first.',
    });
    expect(app.repo.prs.selected?.number).toBe(7);
  });

  it('"no" to the question leaves everything as it was', async () => {
    await windowOn();
    shell.answers['dialog.message'] = () => 'No';
    await mergePR('rebase');
    expect(calls('dialog.message')[0].args.message).toBe('Merge PR #7 into main (rebase)?');
    expect(names()).toEqual(['dialog.message']);
    expect(app.repo.prs.selected?.number).toBe(7);
  });

  it('after gh accepts, the pull request is read again: merged says so, a queued merge says it was queued', async () => {
    for (const [state, text] of [
      ['MERGED', 'Merged PR #7'],
      ['OPEN', 'PR #7 is queued to merge: GitHub merges it once its requirements are met.'],
    ]) {
      await windowOn();
      shell.answers['dialog.message'] = () => 'Yes';
      shell.answers.pr_merge = () => null;
      shell.answers.pr_view = () => prDetail({ state });
      await mergePR('squash');
      await flush();
      expect(calls('pr_merge')[0].args).toEqual({
        repoPath: '/w/a',
        number: 7,
        method: 'squash',
        headOid: '1111111111111111111111111111111111111111',
      });
      const order = names();
      expect(order.indexOf('pr_view')).toBeGreaterThan(order.indexOf('pr_merge'));
      expect(toast.current).toEqual({ kind: 'info', text });
      expect(app.repo.prs.selected).toBeNull();
      expect(calls('pr_list')).toHaveLength(1);
      expect(calls('get_status')).toHaveLength(1);
    }
  });

  it('a head pushed to since it was opened: no merge, the pull request stays open and is read again', async () => {
    const seen = 'a'.repeat(40);
    const pushed = 'b'.repeat(40);
    await windowOn({ head_oid: seen, commits: 1 });
    shell.answers['dialog.message'] = () => 'Yes';
    shell.answers.pr_merge = () => {
      throw refused(
        'The pull request changed since it was opened, so it was not merged.\n\nGraphQL: Head branch was modified.',
        'head_moved',
      );
    };
    shell.answers.pr_view = () => prDetail({ head_oid: pushed, commits: 2 });
    await mergePR('merge');
    await flush();
    expect(calls('pr_merge')[0].args.headOid).toBe(seen);
    expect(toast.current).toEqual({
      kind: 'error',
      text: 'PR #7 changed since it was opened, so it was not merged. It has been read again: review the changes, then merge.',
    });
    expect(calls('pr_view')).toHaveLength(1);
    expect(calls('pr_files')).toHaveLength(1);
    expect(app.repo.prs.selected?.head_oid).toBe(pushed);
    expect(app.repo.prs.selected?.commits).toBe(2);
    expect(app.busy).toBe(false);
    // The next merge sends the head now shown.
    shell.answers.pr_merge = () => null;
    shell.answers.pr_view = () => prDetail({ head_oid: pushed, state: 'MERGED' });
    await mergePR('merge');
    await flush();
    expect(calls('pr_merge')[1].args.headOid).toBe(pushed);
    expect(toast.current).toEqual({ kind: 'info', text: 'Merged PR #7' });
  });

  it('a failed merge is a toast, and the pull request still closes and everything is read again', async () => {
    await windowOn();
    shell.answers['dialog.message'] = () => 'Yes';
    shell.answers.pr_merge = () => {
      throw refused('GraphQL: Pull request is not mergeable');
    };
    await mergePR('merge');
    await flush();
    expect(toast.current).toEqual({ kind: 'error', text: 'GraphQL: Pull request is not mergeable' });
    expect(calls('pr_view')).toHaveLength(0);
    expect(app.repo.prs.selected).toBeNull();
    expect(calls('pr_list')).toHaveLength(1);
    expect(calls('get_status')).toHaveLength(1);
    expect(app.busy).toBe(false);
  });
});

describe('reviews, reviewers and creating', () => {
  it('a review answers whether it was sent, with its toast, and reloads either way', async () => {
    await windowOn();
    shell.answers.pr_review = () => null;
    expect(await submitReview('request-changes', 'Please split this')).toBe(true);
    expect(calls('pr_review')[0].args).toEqual({
      repoPath: '/w/a',
      number: 7,
      action: 'request-changes',
      body: 'Please split this',
    });
    expect(toast.current).toEqual({ kind: 'info', text: 'Requested changes' });
    shell.answers.pr_review = () => {
      throw refused('HTTP 422: Review cannot be requested');
    };
    await flush();
    shell.calls.length = 0;
    expect(await submitReview('comment', 'x')).toBe(false);
    await flush();
    expect(toast.current?.kind).toBe('error');
    expect(calls('pr_view')).toHaveLength(1);
    expect(calls('pr_list')).toHaveLength(1);
  });

  it('a reviewer goes to gh trimmed but otherwise as typed; spaces only do nothing', async () => {
    await windowOn();
    shell.answers.pr_add_reviewer = () => null;
    shell.answers.pr_remove_reviewer = () => null;
    await addReviewer('   ');
    expect(names()).toEqual([]);
    await addReviewer('  carol,acme/core ');
    expect(calls('pr_add_reviewer')[0].args).toEqual({ repoPath: '/w/a', number: 7, reviewer: 'carol,acme/core' });
    expect(toast.current?.text).toBe('Requested review from carol,acme/core');
    await removeReviewer('dave');
    expect(calls('pr_remove_reviewer')[0].args.reviewer).toBe('dave');
    expect(toast.current?.text).toBe('Removed dave');
    expect(calls('pr_view')).toHaveLength(2);
  });

  it("creating answers null with the address's toast, or the failure's message without a toast; the list reloads", async () => {
    await windowOn();
    shell.answers.pr_create = () => 'https://github.com/acme/app/pull/8';
    expect(await createPR('-x', 'body', 'main')).toBeNull();
    expect(calls('pr_create')[0].args).toEqual({ repoPath: '/w/a', title: '-x', body: 'body', base: 'main' });
    expect(toast.current).toEqual({ kind: 'info', text: 'Created PR https://github.com/acme/app/pull/8' });
    dismissToast();
    shell.answers.pr_create = () => {
      throw refused('you must first push the current branch to a remote');
    };
    expect(await createPR('t', 'b', 'main')).toBe('you must first push the current branch to a remote');
    expect(toast.current).toBeNull();
    expect(app.busy).toBe(false);
    await flush();
    expect(calls('pr_list')).toHaveLength(2);
  });
});

describe('which failures an account could fix', () => {
  it.each([
    ['auth', 'Authentication failed. … could not read Username for https://github.com', true],
    [
      'git',
      'remote: Permission to acme/app.git denied to bob.\nfatal: unable to access: The requested URL returned error: 403',
      true,
    ],
    ['git', 'ERROR: Repository not found.', true],
    ['git', 'remote: Access denied', true],
    ['git', 'fatal: Authentication failed for https://github.com/acme/app.git/', true],
    ['git', 'error 4031 while reading', false],
    ['git', 'object x403y missing', false],
    ['auth', 'Authentication failed. … git@github.com: Permission denied (publickey).', false],
    ['auth', 'Authentication failed. … Host key verification failed.', false],
    ['git', 'error: cannot open .git/FETCH_HEAD: Permission denied', false],
    ['not_fast_forward', 'rejected: non-fast-forward', false],
  ])('%s %j → %s', (kind, message, yes) => {
    expect(isAccountAccessError(refused(message, kind))).toBe(yes);
  });

  it('the title names the action; the owner carries a host other than GitHub', () => {
    expect(accountFixTitle('push')).toBe('Push failed — wrong GitHub account?');
    expect(accountFixTitle('continue')).toBe('Operation failed — wrong GitHub account?');
    expect(ownerSlug('acme', 'github.com')).toBe('acme');
    expect(ownerSlug('acme', 'ghe.corp')).toBe('acme (ghe.corp)');
    expect(ownerSlug('acme', '')).toBe('acme');
  });
});

describe('the account offer', () => {
  const E403 = refused('fatal: unable to access: The requested URL returned error: 403');
  const failure = (over = {}) => ({ action: 'push', repoPath: '/w/a', retry: null, ...over });

  it('offers every other account, and nothing on another host, with one account, or for a key refusal', async () => {
    await windowOn();
    await refreshGhAccounts();
    expect(await offerAccountFix(E403, failure())).toBe(true);
    expect(app.repo.prs.accountFix).toMatchObject({
      repoPath: '/w/a',
      action: 'push',
      owner: 'acme',
      host: 'github.com',
      active: 'bob',
      candidates: ['acme'],
      message: E403.message,
    });
    dismissAccountFix();
    expect(await offerAccountFix(refused('Permission denied (publickey)', 'auth'), failure())).toBe(false);
    shell.answers.repo_provider = () => ({ ...github, provider: 'gitlab', host: 'gitlab.com' });
    expect(await offerAccountFix(E403, failure())).toBe(false);
    shell.answers.repo_provider = () => github;
    shell.answers.gh_accounts = () => info(['bob', true]);
    await refreshGhAccounts();
    expect(await offerAccountFix(E403, failure())).toBe(false);
    expect(app.repo.prs.accountFix).toBeNull();
  });

  it('with no active account, every account is a candidate; an account read not made yet is made first', async () => {
    await windowOn();
    resetAccountsForTests();
    shell.answers.gh_accounts = () => info(['bob', false], ['acme', false]);
    expect(await offerAccountFix(E403, failure({ action: 'fetch' }))).toBe(true);
    expect(app.repo.prs.accountFix).toMatchObject({ active: null, candidates: ['bob', 'acme'], action: 'fetch' });
  });

  it('a failure of another repository, or one the window left while the offer was prepared, offers nothing', async () => {
    await windowOn();
    await refreshGhAccounts();
    expect(await offerAccountFix(E403, failure({ repoPath: '/w/b' }))).toBe(false);
    const provider = held<unknown>();
    shell.answers.repo_provider = () => provider.promise;
    const offered = offerAccountFix(E403, failure());
    await flush();
    switchRepo('b');
    provider.answer(github);
    expect(await offered).toBe(false);
    expect(app.repo.prs.accountFix).toBeNull();
  });
});

describe('the account fix in a network action', () => {
  async function pushWindow() {
    await windowOn();
    installNetHooks();
    app.repo.status = statusOf({ branch: 'main', upstream: 'origin/main' });
    await refreshGhAccounts();
    shell.calls.length = 0;
  }

  it('a push of another branch refused with 403 offers the owner, and the retry pushes that branch with that account', async () => {
    await pushWindow();
    let pushes = 0;
    shell.answers.push_branch = () => {
      if (pushes++ === 0) throw refused('remote: Permission denied\nThe requested URL returned error: 403');
      return '';
    };
    await pushBranch('feature');
    expect(toast.current).toBeNull();
    expect(app.busy).toBe(false);
    expect(app.repo.prs.accountFix).toMatchObject({ action: 'push', candidates: ['acme'] });
    shell.calls.length = 0;
    await applyAccountFix('acme');
    expect(app.repo.prs.accountFix).toBeNull();
    expect(app.accountPrefs.byRepo).toEqual({ '/w/a': 'acme' });
    expect(calls('gh_switch')[0].args).toEqual({ user: 'acme' });
    expect(calls('push_branch').map((c) => c.args)).toEqual([
      { repoPath: '/w/a', remote: 'origin', branch: 'feature' },
    ]);
    expect(calls('push')).toEqual([]);
    expect(names().indexOf('gh_switch')).toBeLessThan(names().indexOf('push_branch'));
    expect(toast.current).toEqual({ kind: 'info', text: 'Pushed feature to origin' });
  });

  it('the retry reloads a pull-request list that failed as the other account, once switched', async () => {
    await pushWindow();
    shell.answers.pr_list = () => {
      throw refused('GraphQL: Could not resolve to a Repository with the name acme/app.');
    };
    await setView('prs');
    await loadPRs(true);
    expect(app.repo.prs.error).toContain('Could not resolve');
    let pushes = 0;
    shell.answers.push_branch = () => {
      if (pushes++ === 0) throw refused('The requested URL returned error: 403');
      return '';
    };
    await pushBranch('feature');
    const pr = { ...prDetail(), number: 3 };
    shell.answers.pr_list = () => [pr];
    let active = 'bob';
    shell.answers.gh_switch = (args) => {
      active = args.user as string;
      return null;
    };
    shell.answers.gh_accounts = () => info(['bob', active === 'bob'], ['acme', active === 'acme']);
    shell.calls.length = 0;
    await applyAccountFix('acme');
    await flush();
    expect(app.repo.prs.error).toBeNull();
    expect(app.repo.prs.list.map((p) => p.number)).toEqual([3]);
    // One switch, before the list and the push both went out.
    expect(calls('gh_switch')).toHaveLength(1);
    expect(names().indexOf('gh_switch')).toBeLessThan(names().indexOf('pr_list'));
    expect(names().indexOf('gh_switch')).toBeLessThan(names().indexOf('push_branch'));
  });

  it('a gh that cannot switch is not offered the same account again after the retry', async () => {
    await pushWindow();
    shell.answers.push_branch = () => {
      throw refused('The requested URL returned error: 403');
    };
    shell.answers.gh_switch = () => {
      throw refused('The value of the GH_TOKEN environment variable is being used for authentication.');
    };
    await pushBranch('feature');
    expect(app.repo.prs.accountFix?.candidates).toEqual(['acme']);
    await applyAccountFix('acme');
    expect(calls('push_branch')).toHaveLength(2);
    expect(app.repo.prs.accountFix).toBeNull();
    expect(toast.current?.text).toBe('The requested URL returned error: 403');
  });

  it('a failure no account can fix is the ordinary toast', async () => {
    await pushWindow();
    shell.answers.push_branch = () => {
      throw refused('git@github.com: Permission denied (publickey).', 'auth');
    };
    await pushBranch('feature');
    expect(app.repo.prs.accountFix).toBeNull();
    expect(toast.current?.text).toContain('Permission denied (publickey)');
    expect(calls('repo_provider')).toEqual([]);
  });

  it('a carried-on operation may be offered an account, but choosing one retries nothing', async () => {
    await pushWindow();
    app.repo.opState = { kind: 'rebase', head: null, onto: null } as never;
    app.repo.status = statusOf();
    shell.answers.continue_operation = () => {
      throw refused('fatal: Authentication failed for https://github.com/acme/app.git/');
    };
    await continueOperation();
    expect(app.repo.prs.accountFix?.action).toBe('continue');
    shell.calls.length = 0;
    await applyAccountFix('acme');
    expect(app.accountPrefs.byRepo).toEqual({ '/w/a': 'acme' });
    expect(calls('continue_operation')).toEqual([]);
  });

  it('an offer whose repository the window left retries nothing', async () => {
    await pushWindow();
    shell.answers.push_branch = () => {
      throw refused('error: 403');
    };
    await pushBranch('feature');
    const offer = app.repo.prs.accountFix;
    expect(offer).not.toBeNull();
    switchRepo('b');
    // The new repository's view holds no offer; one put back by hand is refused by its path.
    expect(app.repo.prs.accountFix).toBeNull();
    app.repo.prs.accountFix = offer;
    shell.calls.length = 0;
    await applyAccountFix('acme');
    expect(calls('push_branch')).toEqual([]);
    expect(app.accountPrefs.byRepo).toEqual({});
  });
});
