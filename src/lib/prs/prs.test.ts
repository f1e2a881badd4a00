import { beforeEach, describe, expect, it } from 'vitest';
import { app, dismissToast, resetStateForTests, switchRepo, toast } from '../store.svelte';
import { closePR, loadPRs, reloadSelectedPr, selectPR, setRepoAccount, setView } from './prs.svelte';
import { accounts, ensureGhAccount, refreshGhAccounts, resetAccountsForTests } from './accounts.svelte';
import { flush, installFakeShell, type FakeShell } from '../testing/testing';
import type { GhInfo, PrDetail, PullRequest } from '../core/types';
import { prDetail, pullRequest } from '../testing/testing-prs';

let shell: FakeShell;

const pr = (number: number, title?: string) => pullRequest(number, title);
const detail = prDetail;

const github = (owner = 'acme') => ({ provider: 'github', host: 'github.com', owner, pr_url: '' });

// A reply the test lets go when it wants, to order answers by hand.
interface Held<T> {
  promise: Promise<T>;
  answer: (v: T) => void;
  fail: (e: unknown) => void;
}
function held<T>(): Held<T> {
  let answer!: (v: T) => void;
  let fail!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    answer = res;
    fail = rej;
  });
  return { promise, answer, fail };
}

// A window on repositories "a" and "b", on "a", with gh answering for each folder.
function windowOn(lists: Record<string, PullRequest[]> = { '/w/a': [pr(1)], '/w/b': [pr(2)] }): void {
  shell = installFakeShell();
  shell.answers.repo_provider = () => github();
  shell.answers.pr_list = (args) => lists[args.repoPath as string] ?? [];
  shell.answers.pr_view = (args) => detail({ number: args.number as number, title: `${args.repoPath}#${args.number}` });
  shell.answers.pr_files = () => [];
  shell.answers.gh_accounts = () => ({ installed: true, accounts: [{ user: 'alice', active: true }] });
  shell.answers.gh_switch = () => null;
  app.repos = [
    { id: 'a', path: '/w/a', display_name: 'a' },
    { id: 'b', path: '/w/b', display_name: 'b' },
  ];
  switchRepo('a');
}

const calls = (name: string) => shell.calls.filter((c) => c.name === name);

beforeEach(() => {
  resetStateForTests();
  resetAccountsForTests();
  dismissToast();
});

describe('loading the list', () => {
  it('entering the hub twice loads once; a forced load reads again', async () => {
    windowOn();
    setView('prs');
    await flush();
    setView('prs');
    await flush();
    expect(calls('pr_list')).toHaveLength(1);
    expect(app.repo.prs.list.map((p) => p.number)).toEqual([1]);
    await loadPRs(true);
    expect(calls('pr_list')).toHaveLength(2);
    expect([app.repo.prs.loaded, app.repo.prs.loading, app.repo.prs.error]).toEqual([true, false, null]);
  });

  it("a list answered after a switch to another repository stays out of it, and never opens that repository's number", async () => {
    windowOn();
    const slow = held<PullRequest[]>();
    shell.answers.pr_list = () => slow.promise;
    setView('prs');
    await flush();
    expect(app.repo.prs.loading).toBe(true);
    switchRepo('b');
    // The new repository's view starts idle, whatever the old load does.
    expect(app.repo.prs.loading).toBe(false);
    slow.answer([pr(7, 'from a')]);
    await flush();
    expect(app.repo.prs.list).toEqual([]);
    expect([app.repo.prs.loaded, app.repo.prs.loading]).toEqual([false, false]);
  });

  it('only the latest load writes the list and clears the loading flag', async () => {
    windowOn();
    const first = held<PullRequest[]>();
    const second = held<PullRequest[]>();
    const replies = [first, second];
    shell.answers.pr_list = () => replies.shift()!.promise;
    void loadPRs(true);
    await flush();
    void loadPRs(true);
    await flush();
    second.answer([pr(2, 'new')]);
    await flush();
    expect(app.repo.prs.list.map((p) => p.title)).toEqual(['new']);
    expect(app.repo.prs.loading).toBe(false);
    first.answer([pr(1, 'old')]);
    await flush();
    expect(app.repo.prs.list.map((p) => p.title)).toEqual(['new']);

    // The other order: the older answer lands while the newer one runs, and the flag stays up.
    const third = held<PullRequest[]>();
    const fourth = held<PullRequest[]>();
    replies.push(third, fourth);
    void loadPRs(true);
    await flush();
    void loadPRs(true);
    await flush();
    third.answer([pr(3, 'stale')]);
    await flush();
    expect(app.repo.prs.loading).toBe(true);
    expect(app.repo.prs.list.map((p) => p.title)).toEqual(['new']);
    fourth.answer([pr(4, 'latest')]);
    await flush();
    expect(app.repo.prs.loading).toBe(false);
    expect(app.repo.prs.list.map((p) => p.title)).toEqual(['latest']);
  });

  it.each([
    [{ provider: 'none', host: '', owner: '', pr_url: '' }, 'No “origin” remote found for this repository.'],
    [
      { provider: 'gitlab', host: 'gitlab.com', owner: 'o', pr_url: 'https://gitlab.com/o/r/-/merge_requests' },
      'In-app pull requests currently support GitHub. This repo is hosted on GitLab (gitlab.com).',
    ],
  ])('an origin off GitHub asks gh nothing: %j', async (provider, text) => {
    windowOn();
    shell.answers.repo_provider = () => provider;
    await loadPRs();
    expect(calls('pr_list')).toHaveLength(0);
    expect([app.repo.prs.error, app.repo.prs.loaded, app.repo.prs.list]).toEqual([text, true, []]);
  });

  it('a failed forced load shows its message and keeps the earlier list, with no toast', async () => {
    windowOn();
    await loadPRs();
    shell.fail.add('pr_list');
    await loadPRs(true);
    expect(app.repo.prs.error).toBe('pr_list failed');
    expect(app.repo.prs.list.map((p) => p.number)).toEqual([1]);
    expect(toast.current).toBeNull();
  });
});

describe('opening a pull request', () => {
  it('opens the detail and its files together', async () => {
    windowOn();
    shell.answers.pr_files = () => [{ path: 'x', additions: 1, deletions: 0, patch: '' }];
    await selectPR(5);
    expect(app.repo.prs.selected?.title).toBe('/w/a#5');
    expect(app.repo.prs.files.map((f) => f.path)).toEqual(['x']);
    expect([app.repo.view, app.busy]).toEqual(['prs', false]);
    closePR();
    expect([app.repo.prs.selected, app.repo.prs.files]).toEqual([null, []]);
  });

  it('a failure is a toast and the list stays', async () => {
    windowOn();
    shell.fail.add('pr_files');
    await selectPR(5);
    expect(app.repo.prs.selected).toBeNull();
    expect(toast.current).toEqual({ kind: 'error', text: 'pr_files failed' });
    expect(app.busy).toBe(false);
  });

  it('an answer for a pull request left for another one is dropped', async () => {
    windowOn();
    const slow = held<PrDetail>();
    shell.answers.pr_view = (args) => (args.number === 7 ? slow.promise : detail({ number: 8 }));
    const first = selectPR(7);
    await flush();
    await selectPR(8);
    slow.answer(detail({ number: 7 }));
    await first;
    expect(app.repo.prs.selected?.number).toBe(8);
    expect(app.busy).toBe(false);
  });

  it('an answer that lands after a switch shows nothing in the other repository, and its failure says nothing', async () => {
    windowOn();
    const slow = held<PrDetail>();
    shell.answers.pr_view = () => slow.promise;
    const opening = selectPR(7);
    await flush();
    switchRepo('b');
    slow.fail({ kind: 'git', message: 'gone' });
    await opening;
    expect(app.repo.prs.selected).toBeNull();
    expect(toast.current).toBeNull();
    expect(app.busy).toBe(false);
  });

  it('going back while it loads leaves the list shown', async () => {
    windowOn();
    const slow = held<PrDetail>();
    shell.answers.pr_view = () => slow.promise;
    const opening = selectPR(7);
    await flush();
    setView('prs');
    slow.answer(detail({ number: 7 }));
    await opening;
    expect(app.repo.prs.selected).toBeNull();
    expect(app.busy).toBe(false);
  });
});

describe('reloading the open pull request', () => {
  it('stores the new answer; a failure keeps what is shown, silently', async () => {
    windowOn();
    await selectPR(5);
    shell.answers.pr_view = () => detail({ number: 5, title: 'renamed' });
    await reloadSelectedPr();
    expect(app.repo.prs.selected?.title).toBe('renamed');
    shell.fail.add('pr_view');
    await reloadSelectedPr();
    expect(app.repo.prs.selected?.title).toBe('renamed');
    expect(toast.current).toBeNull();
  });

  it('a reload answered after another pull request was opened, or after a switch, is dropped', async () => {
    windowOn();
    await selectPR(5);
    const slow = held<PrDetail>();
    shell.answers.pr_view = (args) => (args.number === 5 ? slow.promise : detail({ number: args.number as number }));
    const reload = reloadSelectedPr();
    await flush();
    await selectPR(6);
    slow.answer(detail({ number: 5 }));
    await reload;
    expect(app.repo.prs.selected?.number).toBe(6);

    const slow2 = held<PrDetail>();
    shell.answers.pr_view = () => slow2.promise;
    const reload2 = reloadSelectedPr();
    await flush();
    switchRepo('b');
    slow2.answer(detail({ number: 6 }));
    await reload2;
    expect(app.repo.prs.selected).toBeNull();
  });
});

describe('the account before each action', () => {
  const info = (users: [string, boolean][]): GhInfo => ({
    installed: true,
    accounts: users.map(([user, active]) => ({ user, active })),
  });

  it('switches to the repository’s account, and back to the first active one for a repository without a choice', async () => {
    windowOn();
    let active = 'alice';
    shell.answers.gh_accounts = () =>
      info([
        ['alice', active === 'alice'],
        ['acme', active === 'acme'],
      ]);
    shell.answers.gh_switch = (args) => {
      active = args.user as string;
      return null;
    };
    await refreshGhAccounts();
    app.accountPrefs = { default: null, byRepo: { '/w/a': 'acme' } };
    await loadPRs();
    expect(calls('gh_switch').map((c) => c.args.user)).toEqual(['acme']);
    // The switch comes before gh is asked for the list.
    const names = shell.calls.map((c) => c.name);
    expect(names.lastIndexOf('gh_switch')).toBeLessThan(names.indexOf('pr_list'));
    switchRepo('b');
    await loadPRs();
    expect(calls('gh_switch').map((c) => c.args.user)).toEqual(['acme', 'alice']);
    await loadPRs(true);
    expect(calls('gh_switch')).toHaveLength(2);
  });

  it('waits for an accounts read on its way instead of switching blind', async () => {
    windowOn();
    const slow = held<GhInfo>();
    shell.answers.gh_accounts = () => slow.promise;
    app.accountPrefs = { default: null, byRepo: { '/w/a': 'alice' } };
    void refreshGhAccounts();
    const ensuring = ensureGhAccount();
    await flush();
    slow.answer(info([['alice', true]]));
    await ensuring;
    expect(calls('gh_switch')).toHaveLength(0);
  });

  it('an account gh does not list, or a missing gh, causes no switch and no word', async () => {
    windowOn();
    shell.answers.gh_accounts = () => ({ installed: false, accounts: [] });
    await refreshGhAccounts();
    app.accountPrefs = { default: 'carol', byRepo: {} };
    await loadPRs();
    expect(calls('gh_switch')).toHaveLength(0);
    expect(toast.current).toBeNull();
  });

  it('a failed switch says so and the action goes on', async () => {
    windowOn();
    shell.answers.gh_accounts = () =>
      info([
        ['alice', true],
        ['acme', false],
      ]);
    await refreshGhAccounts();
    shell.answers.gh_switch = () => Promise.reject({ kind: 'git', message: 'needs gh 2.40' });
    app.accountPrefs = { default: 'acme', byRepo: {} };
    await loadPRs();
    expect(toast.current).toEqual({ kind: 'error', text: 'Couldn\'t switch to GitHub account "acme": needs gh 2.40' });
    expect(calls('pr_list')).toHaveLength(1);
  });

  it('choosing the owner for the repository stores it and reloads the list with that account', async () => {
    windowOn();
    let active = 'bob';
    shell.answers.gh_accounts = () =>
      info([
        ['bob', active === 'bob'],
        ['acme', active === 'acme'],
      ]);
    shell.answers.gh_switch = (args) => {
      active = args.user as string;
      return null;
    };
    shell.answers.pr_list = () => {
      if (active !== 'acme')
        throw { kind: 'git', message: "GraphQL: Could not resolve to a Repository with the name 'acme/app'." };
      return [pr(3)];
    };
    await refreshGhAccounts();
    await loadPRs();
    expect(app.repo.prs.error).toContain('Could not resolve');
    await setRepoAccount('/w/a', 'acme');
    await flush();
    await flush();
    expect(shell.file.accountPrefs).toEqual({ default: null, byRepo: { '/w/a': 'acme' } });
    expect(accounts.ghInfo?.accounts.find((a) => a.active)?.user).toBe('acme');
    expect([app.repo.prs.error, app.repo.prs.list.map((p) => p.number)]).toEqual([null, [3]]);
  });
});
