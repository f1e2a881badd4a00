import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  app,
  dismissToast,
  prefs,
  resetSettingsForTests,
  resetStateForTests,
  switchRepo,
  toast,
} from '../store.svelte';
import {
  autoFetchRunning,
  fetchRepo,
  maybeAutoFetch,
  pull,
  push,
  quietFetch,
  readRemote,
  resetSyncForTests,
  setAutoFetch,
  setPullMode,
  startAutoFetch,
  update,
  upstreamBranch,
} from './sync.svelte';
import { answerRefreshReads, flush, installFakeShell, statusOf, type FakeShell } from '../testing/testing';
import { readTestData } from '../testing/data/git.mjs';
import type { StatusResult } from '../core/types';

const status = (over: Partial<StatusResult> = {}): StatusResult => statusOf({ upstream: 'origin/main', ...over });

let shell: FakeShell;

// A window on repository "a" whose reads answer as a quiet repository does,
// with the given status and counts shown.
function windowOn(s: StatusResult | null, ab = { ahead: 1, behind: 0, has_upstream: true }): void {
  shell = installFakeShell();
  answerRefreshReads(shell, { get_status: status(), ahead_behind: { ahead: 0, behind: 0, has_upstream: true } });
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
  app.repo.status = s;
  app.repo.ab = ab;
  app.ready = true;
}

const calls = (name: string) => shell.calls.filter((c) => c.name === name);
const refreshes = () => calls('get_status').length;

beforeEach(() => {
  resetStateForTests();
  resetSettingsForTests();
  resetSyncForTests();
  dismissToast();
});

describe('fetch and pull toasts', () => {
  it.each([
    ['', 'Already up to date'],
    [' * [new branch]      feat -> origin/feat\n   1..2  main -> origin/main', 'Fetched — 2 refs updated'],
    [' * [new tag]         v1 -> v1', 'Fetched — 1 ref updated'],
    ['From /remote', 'Fetched'],
    // git fetch --prune, as captured: pruned refs are not updated ones.
    [
      'From /tmp/r\n - [deleted]         (none)     -> origin/b1\n - [deleted]         (none)     -> origin/b2\n' +
        '   3e9fef9..1c857ae  main       -> origin/main',
      'Fetched — 1 ref updated, 2 pruned',
    ],
    [
      'From /tmp/r\n - [deleted]         (none)     -> origin/b1\n * [new branch]      nb         -> origin/nb\n' +
        ' t [tag update]      v2         -> v2',
      'Fetched — 2 refs updated, 1 pruned',
    ],
    ['From /tmp/r\n - [deleted]         (none)     -> v1', 'Fetched — 1 ref pruned'],
    [
      'From /tmp/r\n - [deleted]         (none)     -> origin/a\n - [deleted]         (none)     -> origin/b',
      'Fetched — 2 refs pruned',
    ],
  ])('fetch answering %j says %j, then refreshes', async (answer, text) => {
    windowOn(status());
    shell.answers.fetch = () => answer;
    await fetchRepo();
    expect(toast.current).toEqual({ kind: 'info', text });
    expect(refreshes()).toBe(1);
    expect([app.busy, app.busyAction]).toEqual([false, null]);
  });

  it('a failed fetch is an error toast, and the repository is still refreshed', async () => {
    windowOn(status());
    shell.fail.add('fetch');
    await fetchRepo();
    expect(toast.current).toEqual({ kind: 'error', text: 'fetch failed' });
    expect(refreshes()).toBe(1);
  });

  it.each([
    ['Already up-to-date.', 'Already up to date'],
    ['ALREADY UP TO DATE', 'Already up to date'],
    ['\n\nUpdating 1..2\nFast-forward', 'Updating 1..2'],
    ['', 'Pulled'],
  ])('pull answering %j says %j', async (answer, text) => {
    windowOn(status());
    shell.answers.pull = () => answer;
    await pull();
    expect(toast.current?.text).toBe(text);
  });

  it('the spinner shows the running action while it runs', async () => {
    windowOn(status());
    let seen: unknown[] = [];
    shell.answers.pull = () => {
      seen = [app.busy, app.busyAction];
      return '';
    };
    await pull();
    expect(seen).toEqual([true, 'pull']);
  });

  it('an answer after the window left the repository is told as its, and reads nothing there', async () => {
    windowOn(status());
    let release!: (v: string) => void;
    shell.answers.fetch = () => new Promise<string>((r) => (release = r));
    const pending = fetchRepo();
    await flush();
    switchRepo('b');
    release(' * [new branch] x -> origin/x');
    await pending;
    expect(toast.current).toEqual({ kind: 'info', text: 'In a: Fetched — 1 ref updated' });
    expect(refreshes()).toBe(0);
  });
});

describe('update', () => {
  it.each([
    [
      'a stopped cherry-pick',
      { kind: 'cherry_pick' },
      status(),
      "There's a cherry-pick in progress. Finish or abort it before updating.",
    ],
    [
      'a detached HEAD',
      null,
      status({ detached: true, branch: null }),
      "You're on a detached commit, not a branch — there's nothing to update. Check out a branch first.",
    ],
    ['no status', null, null, 'No branch is checked out.'],
    ['no branch', null, status({ branch: null }), 'No branch is checked out.'],
  ])('refuses %s without running git', async (_what, op, s, text) => {
    windowOn(s as StatusResult | null);
    app.repo.opState = op as never;
    await update();
    expect(toast.current).toEqual({ kind: 'error', text });
    expect(shell.calls.filter((c) => !c.name.startsWith('store.'))).toEqual([]);
  });

  it('a branch without upstream is fetched quietly, refreshed, and explained', async () => {
    windowOn(status({ branch: 'feat', upstream: null }));
    shell.answers.fetch = () => 'x';
    await update();
    expect(calls('fetch')).toHaveLength(1);
    expect(calls('pull')).toHaveLength(0);
    expect(refreshes()).toBe(1);
    expect(toast.current).toEqual({
      kind: 'info',
      text: "feat isn't tracking a remote branch yet, so there's nothing to pull. Push it to create one.",
    });
  });

  it('pulls with the saved mode and autostash; the pull-mode menu pulls without it and stores the mode', async () => {
    windowOn(status());
    shell.answers.pull = () => '';
    prefs.pullMode = 'rebase';
    await update();
    await setPullMode('ff-only');
    expect(calls('pull').map((c) => [c.args.mode, c.args.autostash])).toEqual([
      ['rebase', true],
      ['ff-only', false],
    ]);
    expect(prefs.pullMode).toBe('ff-only');
    expect((shell.file.settings as Record<string, unknown>).pull_mode).toBe('ff-only');
  });
});

describe('push', () => {
  it('a branch with no upstream is pushed to origin with the upstream set', async () => {
    windowOn(status({ branch: 'feat', upstream: null }), { ahead: 0, behind: 0, has_upstream: false } as never);
    shell.answers.push = () => readTestData('push/accepted-new-branch.txt');
    await push();
    expect(calls('push').map((c) => c.args)).toEqual([
      { repoPath: '/w/a', setUpstream: true, remote: 'origin', branch: 'feat' },
    ]);
    expect(toast.current).toEqual({ kind: 'info', text: 'Pushed to feat' });
  });

  it('a stray upstream is replaced, and the toast names the old one', async () => {
    windowOn(status({ branch: 'feature', upstream: 'origin/main' }), { ahead: 0, behind: 0, has_upstream: true });
    shell.answers.push = () => 'To /r.git\n * [new branch] feature -> feature';
    await push();
    expect(calls('push')[0].args).toMatchObject({ setUpstream: true, remote: 'origin', branch: 'feature' });
    expect(toast.current?.text).toBe('Pushed to feature and set it as upstream (this branch was tracking origin/main)');
  });

  it('nothing ahead: says so without running git or refreshing', async () => {
    windowOn(status({ upstream: 'origin/main' }), { ahead: 0, behind: 3, has_upstream: true });
    await push();
    expect(toast.current?.text).toBe('Nothing to push — already up to date');
    expect(shell.calls.filter((c) => !c.name.startsWith('store.'))).toEqual([]);
  });

  it("a detached HEAD runs the plain push and shows git's failure", async () => {
    windowOn(status({ branch: null, detached: true, upstream: null }), null as never);
    shell.fail.add('push');
    await push();
    expect(calls('push')[0].args).toEqual({ repoPath: '/w/a', setUpstream: false });
    expect(toast.current).toEqual({ kind: 'error', text: 'push failed' });
    expect(refreshes()).toBe(1);
  });

  it.each([
    ['up-to-date.txt', { kind: 'info', text: 'Already up to date' }],
    ['accepted-to-protected-path.txt', { kind: 'info', text: 'Pushed to main' }],
    [
      'refused-by-hook.txt',
      { kind: 'error', text: 'GL-HOOK-ERR: You are not allowed to push to the protected branch main' },
    ],
  ])('an answer like %s shows %j', async (file, shown) => {
    windowOn(status());
    shell.answers.push = () => readTestData(`push/${file}`);
    await push();
    expect(toast.current).toEqual(shown);
  });

  it('a moved repository is a two-line notice', async () => {
    windowOn(status());
    shell.answers.push = () => 'remote: This repository moved. Please use the new location:\nremote:   https://x/y.git';
    await push();
    expect(toast.current?.text).toBe(
      'Pushed to main.\nHeads up: this repo has moved on the server — your "origin" URL is the old one. Update it to silence this notice.',
    );
  });
});

describe('whether there is a remote to push to', () => {
  const branch = (name: string, is_remote: boolean) =>
    ({ name, oid: 'o', upstream: null, track: null, is_remote, committed: 0 }) as const;
  const provider = (kind: string) => ({ provider: kind, host: '', owner: '', pr_url: '' });

  it.each([
    ['an upstream', status(), [], undefined, true],
    ['a remote-tracking branch', status({ upstream: null }), [branch('origin/x', true)], undefined, true],
    ['only an origin with nothing fetched yet', status({ upstream: null }), [], 'other', true],
    ['no remote at all', status({ upstream: null }), [branch('main', false)], 'none', false],
    ['a read of origin that fails', status({ upstream: null }), [], 'fails', null],
  ])('%s: %j', async (_what, s, branches, origin, want) => {
    windowOn(s);
    app.repo.branches = branches as never;
    if (origin === 'fails') shell.fail.add('repo_provider');
    else if (origin) shell.answers.repo_provider = () => provider(origin);
    await readRemote();
    expect(app.repo.hasRemote).toBe(want);
    // Git is asked only when nothing shown tells.
    expect(calls('repo_provider')).toHaveLength(origin ? 1 : 0);
  });

  it('an older read answering last does not overwrite a newer one', async () => {
    windowOn(status({ upstream: null }));
    let release!: (v: unknown) => void;
    shell.answers.repo_provider = () => new Promise((r) => (release = r));
    const first = readRemote();
    await flush();
    app.repo.status = status();
    await readRemote();
    release(provider('none'));
    await first;
    expect(app.repo.hasRemote).toBe(true);
  });
});

describe('upstreamBranch', () => {
  it('drops the remote', () => {
    expect(upstreamBranch('origin/feat/x')).toBe('feat/x');
    expect(upstreamBranch('local')).toBe('local');
  });
});

describe('background fetch', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-01-01T00:00:00Z'));
  });
  afterEach(() => {
    resetSyncForTests();
    vi.useRealTimers();
  });

  const MIN = 60_000;
  async function tick(ms: number) {
    await vi.advanceTimersByTimeAsync(ms);
  }

  it('the first tick fetches and refreshes; checks before the interval do nothing; at the interval it fetches again', async () => {
    windowOn(status());
    shell.answers.fetch = () => '';
    prefs.autoFetchMinutes = 10;
    startAutoFetch();
    expect(calls('fetch')).toHaveLength(0);
    await tick(MIN);
    expect([calls('fetch').length, refreshes()]).toEqual([1, 1]);
    await tick(9 * MIN);
    expect(calls('fetch')).toHaveLength(1);
    await tick(MIN);
    expect(calls('fetch')).toHaveLength(2);
    expect(toast.current).toBeNull();
    expect(app.busy).toBe(false);
  });

  it('a failed quiet fetch is silent, leaves the stamp, and the next check tries again', async () => {
    windowOn(status());
    shell.fail.add('fetch');
    startAutoFetch();
    await tick(2 * MIN);
    expect(calls('fetch')).toHaveLength(2);
    expect([toast.current, refreshes()]).toEqual([null, 0]);
  });

  it('a busy window skips the check; the next idle check fetches', async () => {
    windowOn(status());
    shell.answers.fetch = () => '';
    startAutoFetch();
    app.busy = true;
    await tick(MIN);
    expect(calls('fetch')).toHaveLength(0);
    app.busy = false;
    await tick(MIN);
    expect(calls('fetch')).toHaveLength(1);
  });

  it('never two quiet fetches of one repository at once', async () => {
    windowOn(status());
    let release!: (v: string) => void;
    shell.answers.fetch = () => new Promise<string>((r) => (release = r));
    const first = quietFetch();
    expect(await quietFetch()).toBe(false);
    await maybeAutoFetch();
    expect(calls('fetch')).toHaveLength(1);
    release('');
    expect(await first).toBe(true);
  });

  it.each([
    ['0', 0, 1],
    ['-5', -5, 1],
    ['a text', 'often', 10],
    ['2', 2, 2],
  ])('a stored interval of %s counts as %i minutes', async (_label, stored, minutes) => {
    windowOn(status());
    shell.answers.fetch = () => '';
    (prefs as Record<string, unknown>).autoFetchMinutes = stored;
    await maybeAutoFetch();
    await tick(minutes * MIN - 1);
    await maybeAutoFetch();
    expect(calls('fetch')).toHaveLength(1);
    await tick(1);
    await maybeAutoFetch();
    expect(calls('fetch')).toHaveLength(2);
  });

  it('nothing happens while off, before the page is ready, or without a repository', async () => {
    windowOn(status());
    app.ready = false;
    await maybeAutoFetch();
    app.ready = true;
    prefs.autoFetch = false;
    await maybeAutoFetch();
    expect(calls('fetch')).toHaveLength(0);
    prefs.autoFetch = true;
    switchRepo(null);
    expect(await quietFetch()).toBe(false);
  });

  it('switching off removes the timer and the focus trigger; switching on restores them', async () => {
    windowOn(status());
    const listeners = new Map<string, unknown>();
    vi.stubGlobal('window', {
      addEventListener: (n: string, f: unknown) => listeners.set(n, f),
      removeEventListener: (n: string) => listeners.delete(n),
    });
    try {
      await setAutoFetch(true);
      expect([autoFetchRunning(), listeners.has('focus')]).toEqual([true, true]);
      await setAutoFetch(false);
      expect([autoFetchRunning(), listeners.has('focus')]).toEqual([false, false]);
      await tick(5 * MIN);
      expect(calls('fetch')).toHaveLength(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a quiet fetch that changed nothing refreshes once and keeps every shown list', async () => {
    windowOn(status());
    shell.answers.fetch = () => '';
    await maybeAutoFetch();
    const shown = {
      status: app.repo.status,
      branches: app.repo.branches,
      commits: app.repo.commits,
      tags: app.repo.tags,
    };
    vi.setSystemTime(Date.now() + 11 * MIN);
    await maybeAutoFetch();
    expect(refreshes()).toBe(2);
    expect(app.repo.status).toBe(shown.status);
    expect(app.repo.branches).toBe(shown.branches);
    expect(app.repo.commits).toBe(shown.commits);
    expect(app.repo.tags).toBe(shown.tags);
  });
});
