import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { app, resetStateForTests, switchRepo } from '../store.svelte';
import { installFakeShell, removeFakeShell, repo, statusOf, type FakeShell } from '../testing/testing';
import {
  refreshSearch,
  resetSearchForTests,
  runSearch,
  search,
  searchIsStale,
  searchKey,
  setSearchOption,
} from './search.svelte';
import type { GrepResult, StatusResult } from '../core/types';

const answer = (...paths: string[]): GrepResult => ({
  hits: paths.map((path, i) => ({ path, line: i + 1, text: 'x' })),
  truncated: false,
  files: new Set(paths).size,
});

// Answers "grep_repo" only when the test says so, in any order.
interface Pending {
  args: Record<string, unknown>;
  resolve: (r: GrepResult) => void;
  reject: (e: unknown) => void;
}
let shell: FakeShell;
let pending: Pending[];

beforeEach(() => {
  resetStateForTests();
  resetSearchForTests();
  shell = installFakeShell();
  pending = [];
  shell.answers.grep_repo = (args) =>
    new Promise<GrepResult>((resolve, reject) => pending.push({ args, resolve, reject }));
  app.repos = [repo('a'), repo('b')];
  switchRepo('a');
});
afterEach(removeFakeShell);

const settle = () => new Promise((r) => setTimeout(r, 0));
const grepCalls = () => shell.calls.filter((c) => c.name === 'grep_repo').map((c) => c.args);

describe('runSearch', () => {
  it('sends the query as typed with the options, and shows the answer', async () => {
    search.opts = { caseSensitive: true, regex: false, wholeWord: true };
    const done = runSearch(' -n ');
    expect(app.repo.search.loading).toBe(true);
    pending[0].resolve(answer('a.txt'));
    await done;
    expect(grepCalls()).toEqual([
      {
        repoPath: '/w/a',
        query: ' -n ',
        caseSensitive: true,
        regex: false,
        wholeWord: true,
        searchKey: searchKey(),
        searchSerial: 1,
      },
    ]);
    expect(app.repo.search.result?.hits.map((h) => h.path)).toEqual(['a.txt']);
    expect([app.repo.search.loading, app.repo.search.error, search.query]).toEqual([false, null, ' -n ']);
  });

  it.each(['', '   ', '\t\u00a0'])('a blank query %j asks nothing and clears what was shown', async (q) => {
    app.repo.search.result = answer('old.txt');
    app.repo.search.error = 'old';
    await runSearch(q);
    expect(grepCalls()).toEqual([]);
    expect([app.repo.search.result, app.repo.search.error, app.repo.search.loading]).toEqual([null, null, false]);
  });

  it('a failure shows its message and drops the result; the next search clears it', async () => {
    app.repo.search.result = answer('old.txt');
    const first = runSearch('(');
    pending[0].reject({ kind: 'parse', message: 'fatal: unmatched (' });
    await first;
    expect([app.repo.search.result, app.repo.search.error, app.repo.search.loading]).toEqual([
      null,
      'fatal: unmatched (',
      false,
    ]);
    const second = runSearch('a');
    expect(app.repo.search.error).toBeNull();
    pending[1].resolve(answer('a.txt'));
    await second;
    expect(app.repo.search.result?.hits).toHaveLength(1);
  });

  it('answers arriving in reverse order leave the later search on screen', async () => {
    const first = runSearch('ab');
    const second = runSearch('abc');
    pending[1].resolve(answer('later.txt'));
    await second;
    pending[0].resolve(answer('earlier.txt'));
    await first;
    expect(app.repo.search.result?.hits.map((h) => h.path)).toEqual(['later.txt']);
    expect(app.repo.search.loading).toBe(false);
  });

  it("each search carries the window's key and a higher serial, so the core can end the one it replaces", async () => {
    void runSearch('a');
    await runSearch('');
    void runSearch('ab');
    void runSearch('ab');
    const calls = grepCalls();
    expect(calls.map((c) => c.searchKey)).toEqual([searchKey(), searchKey(), searchKey()]);
    expect(calls.map((c) => c.searchSerial)).toEqual([1, 3, 4]);
    // The window's label leads the key; the rest tells this page load from a reload.
    expect(searchKey()).toMatch(/^main \S+$/);
  });

  it('a search that the core cancelled is dropped without a word', async () => {
    const first = runSearch('ab');
    const second = runSearch('abc');
    pending[0].reject({ kind: 'cancelled', message: 'Cancelled: a newer run took its place.' });
    await first;
    expect([app.repo.search.error, app.repo.search.loading]).toEqual([null, true]);
    pending[1].resolve(answer('b.txt'));
    await second;
    expect([app.repo.search.error, app.repo.search.loading]).toEqual([null, false]);
    expect(app.repo.search.result?.hits.map((h) => h.path)).toEqual(['b.txt']);
  });

  it('a search still running when the box is cleared never lands under the empty box', async () => {
    const running = runSearch('abc');
    await runSearch('');
    pending[0].resolve(answer('late.txt'));
    await running;
    expect([app.repo.search.result, app.repo.search.loading]).toEqual([null, false]);
  });

  it('a failure still running when the box is cleared shows no error', async () => {
    const running = runSearch('(');
    await runSearch('');
    pending[0].reject({ kind: 'parse', message: 'bad' });
    await running;
    expect(app.repo.search.error).toBeNull();
  });

  it('an answer for the repository the window left is not shown, even when it was the latest search', async () => {
    const running = runSearch('abc');
    const left = app.repo;
    switchRepo('b');
    pending[0].resolve(answer('in-a.txt'));
    await running;
    expect(app.repo.search.result).toBeNull();
    expect(app.repo.search.loading).toBe(false);
    // Nothing is written into the view that was left either.
    expect(left.search.result).toBeNull();
  });

  it('without a repository nothing is asked', async () => {
    switchRepo(null);
    await runSearch('abc');
    expect(grepCalls()).toEqual([]);
    expect(app.repo.search.loading).toBe(false);
  });
});

describe('setSearchOption', () => {
  it('searches the stored query again at once with the new switch', async () => {
    search.query = 'foo';
    const done = setSearchOption('wholeWord', true);
    pending[0].resolve(answer('a.txt'));
    await done;
    await settle();
    expect(search.opts).toEqual({ caseSensitive: false, regex: false, wholeWord: true });
    expect(grepCalls()).toEqual([
      {
        repoPath: '/w/a',
        query: 'foo',
        caseSensitive: false,
        regex: false,
        wholeWord: true,
        searchKey: searchKey(),
        searchSerial: 1,
      },
    ]);
  });
});

describe('searching again after a refresh', () => {
  const file = (path: string) => ({ path, status: 'M', orig_path: null }) as never;
  const clean = statusOf();
  const dirty = statusOf({ unstaged: [file('big.txt')] });

  // A search answered while `before` was shown, then a refresh storing `after`.
  async function shownThenRefreshed(before: StatusResult, after: StatusResult | 'same') {
    app.repo.status = before;
    const done = runSearch('needle');
    pending[0].resolve(answer('big.txt'));
    await done;
    app.repo.status = after === 'same' ? before : after;
    app.repo.reads++;
  }

  it.each([
    ['a file changed in a clean tree', clean, dirty, true],
    ['a changed file, changed again (the status reads the same)', dirty, 'same', true],
    ['a new commit or reset (another HEAD, still clean)', clean, statusOf({ oid: 'other' }), true],
    ['a clean tree read again unchanged', clean, 'same', false],
  ] as const)('%s: searched again is %s', async (_what, before, after, again) => {
    await shownThenRefreshed(before, after);
    expect(searchIsStale()).toBe(again);
    const rerun = refreshSearch();
    expect(grepCalls()).toHaveLength(again ? 2 : 1);
    if (again) {
      expect(grepCalls()[1]).toMatchObject({ query: 'needle' });
      // The old hits stay until the new answer replaces them.
      expect(app.repo.search.result?.hits).toHaveLength(1);
      pending[1].resolve(answer('big.txt', 'big.txt'));
    }
    await rerun;
    expect(searchIsStale()).toBe(false);
  });

  it('no refresh since, no shown hits, or a blank query: nothing runs', async () => {
    app.repo.status = dirty;
    const done = runSearch('needle');
    pending[0].resolve(answer('big.txt'));
    await done;
    expect(searchIsStale()).toBe(false);
    search.query = '';
    app.repo.reads++;
    expect(searchIsStale()).toBe(false);
    search.query = 'needle';
    app.repo.search.result = null;
    expect(searchIsStale()).toBe(false);
  });
});
