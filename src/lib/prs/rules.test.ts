import { describe, expect, it } from 'vitest';
import {
  checksBanner,
  filterPrs,
  isWebAddress,
  listFailure,
  mergeBanner,
  providerMessage,
  reviewBadge,
  stateLabel,
} from './rules';
import type { GhInfo, PrDetail, PrFile, Provider } from '../core/types';
import { prDetail, pullRequest } from '../testing/testing-prs';
import { fileRows } from '../diff/file-rows';
import { patchLines } from '../diff/patch-lines';

const pr = (number: number, title: string) => pullRequest(number, title);

// A pull request's files as its view lists them, every file counted.
const prDiff = (files: readonly PrFile[]) => {
  const diff = fileRows(files);
  diff.planFor(Infinity);
  return diff;
};
const prDiffRows = (files: readonly PrFile[]) => {
  const diff = prDiff(files);
  return diff.rowsAt(0, diff.count);
};
const detail = prDetail;

const provider = (kind: Provider['provider'], host = '', owner = ''): Provider => ({
  provider: kind,
  host,
  owner,
  pr_url: '',
});

describe('the provider message', () => {
  it.each([
    [provider('none'), 'No “origin” remote found for this repository.'],
    [
      provider('gitlab', 'gitlab.example.com'),
      'In-app pull requests currently support GitHub. This repo is hosted on GitLab (gitlab.example.com).',
    ],
    [
      provider('bitbucket', 'bitbucket.org'),
      'In-app pull requests currently support GitHub. This repo is hosted on Bitbucket (bitbucket.org).',
    ],
    [provider('other'), 'In-app pull requests currently support GitHub. This repo is hosted on this host.'],
  ])('%j', (p, text) => expect(providerMessage(p)).toBe(text));
});

describe('the search', () => {
  const prs = [pr(123, 'Fix login'), pr(9, 'Add 12 tests'), pr(45, 'Docs')];
  it.each([
    ['', [123, 9, 45]],
    ['   ', [123, 9, 45]],
    ['12', [123, 9]],
    [' LOGIN ', [123]],
    ['4', [45]],
    ['zzz', []],
  ])('%j finds %j', (q, want) => expect(filterPrs(prs, q).map((p) => p.number)).toEqual(want));
});

describe('addresses that may be opened', () => {
  it.each([
    ['https://github.com/o/r/pull/1', true],
    ['HTTP://ci.example/run/5', true],
    ['  https://x.y/z', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['https:/one-slash', false],
    ['', false],
    ['/usr/bin/xterm', false],
  ])('%j: %s', (url, ok) => expect(isWebAddress(url)).toBe(ok));
});

describe('which panel a load failure gets', () => {
  const info = (users: [string, boolean][]): GhInfo => ({
    installed: true,
    accounts: users.map(([user, active]) => ({ user, active })),
  });
  const gh = provider('github', 'github.com', 'acme');
  it.each([
    [
      'gh missing, although its text names gh auth login and not found',
      'Could not run git: The GitHub CLI (`gh`) was not found. Install it (brew install gh) and run `gh auth login`.',
      info([]),
      { kind: 'gh-missing' },
    ],
    [
      'an unresolved repository with the owner signed in but not active',
      "GraphQL: Could not resolve to a Repository with the name 'acme/app'.",
      info([
        ['bob', true],
        ['acme', false],
      ]),
      { kind: 'mismatch', owner: 'acme', active: 'bob', ownerIsKnownAccount: true },
    ],
    [
      'an organisation owner never signed in',
      'HTTP 404: Not Found',
      info([['bob', true]]),
      { kind: 'mismatch', owner: 'acme', active: 'bob', ownerIsKnownAccount: false },
    ],
    [
      'no active account',
      'not logged in',
      info([['acme', false]]),
      { kind: 'mismatch', owner: 'acme', active: null, ownerIsKnownAccount: true },
    ],
    ['the owner is the active account', 'could not resolve', info([['acme', true]]), { kind: 'error' }],
    ['a failure unlike an account issue', 'exit status 1: network down', info([['bob', true]]), { kind: 'error' }],
  ])('%s', (_, error, accounts, want) => expect(listFailure(error, gh, accounts)).toEqual(want));

  it('without an owner there is no account to offer', () => {
    expect(listFailure('could not resolve', provider('github', 'github.com', ''), null)).toEqual({ kind: 'error' });
  });
});

describe('badges and banners', () => {
  it.each([
    ['APPROVED', 'Approved'],
    ['CHANGES_REQUESTED', 'Changes requested'],
    ['REVIEW_REQUIRED', 'Review required'],
    ['COMMENTED', null],
    [null, null],
  ])('review decision %j', (d, label) => expect(reviewBadge(d)?.label ?? null).toBe(label));

  it.each([
    ['OPEN', 'Open'],
    ['MERGED', 'Merged'],
    ['CLOSED', 'Closed'],
  ])('state %s reads %s', (s, want) => expect(stateLabel(s)).toBe(want));

  it.each([
    [{ checks: null }, null],
    [{ checks: 'pending', checks_pass: 3, checks_pending: 1 }, "Checks haven't completed yet — 3 passed, 1 pending"],
    [{ checks: 'fail', checks_fail: 2 }, 'Some checks were not successful — 2 failing'],
    [{ checks: 'pass' }, 'All checks have passed'],
  ] as [Partial<PrDetail>, string | null][])('checks row of %j', (over, label) =>
    expect(checksBanner(detail(over))?.label ?? null).toBe(label),
  );

  it.each([
    [{ state: 'MERGED' }, null, null],
    [{ mergeable: 'CONFLICTING' }, 'This branch has conflicts', 'Conflicts must be resolved before merging.'],
    [{ merge_state_status: 'BLOCKED' }, 'Merging is blocked', 'Required reviews or checks are not yet satisfied.'],
    [{ merge_state_status: 'BEHIND' }, 'This branch is out of date', 'Update with the base branch before merging.'],
    [{ merge_state_status: 'UNSTABLE' }, 'Mergeable, but checks are failing', null],
    [{ merge_state_status: 'DRAFT' }, 'Draft pull request', 'Mark as ready for review to enable merging.'],
    [{ merge_state_status: null }, 'No conflicts with the base branch', 'Merging can be performed automatically.'],
    [{ mergeable: 'UNKNOWN' }, 'Checking if this branch can be merged…', 'GitHub is still computing mergeability.'],
  ] as [Partial<PrDetail>, string | null, string | null][])('merge row of %j', (over, label, second) => {
    const b = mergeBanner(detail(over));
    expect([b?.label ?? null, b?.detail ?? null]).toEqual([label, second]);
  });
});

describe('the diff rows', () => {
  it('numbers the lines of each hunk and keeps the file of every row', () => {
    const patch =
      'diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -3,3 +3,3 @@ fn\n a\n--- sql\n+++ new\n b\n\\ No newline at end of file\n';
    const rows = prDiffRows([
      { path: 'x', additions: 1, deletions: 1, patch },
      { path: 'gone', additions: 0, deletions: 0, patch: 'diff --git a/gone b/gone\ndeleted file mode 100644\n' },
    ]);
    const shown = rows.map((r) => (r.kind === 'line' ? [r.file, r.line, r.text, r.old, r.new] : [r.file, r.kind]));
    expect(shown).toEqual([
      [0, 'head'],
      [0, 'head-end'],
      [0, 'hunk', '@@ -3,3 +3,3 @@ fn', null, null],
      [0, 'plain', ' a', 3, 3],
      [0, 'del', '--- sql', 4, null],
      [0, 'add', '+++ new', null, 4],
      [0, 'plain', ' b', 5, 5],
      [0, 'plain', '\\ No newline at end of file', null, null],
      [0, 'plain', ' ', null, null],
      [1, 'head'],
      [1, 'head-end'],
      [1, 'meta', 'deleted file mode 100644', null, null],
      [1, 'plain', ' ', null, null],
    ]);
  });

  it('makes any window of rows as the whole list has them', () => {
    const files = [
      'diff --git a/a b/a\nindex 1..2 100644\n--- a/a\n+++ b/a\n@@ -1,2 +1,2 @@\n-x\n+y\n z\n@@ -9 +9 @@\n-p\n+q\n',
      '@@ -1 +1 @@\r\n-crlf\r\n+crlf2\r\n',
      'diff --git a/bin b/bin\nBinary files a/bin and b/bin differ\n',
      '',
      'diff --git a/s b/s\n--- a/s\n+++ b/s\n@@ -1 +0,0 @@\n-- drop table\n\\ No newline at end of file',
      'diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n++ b/x',
    ].map((patch, i) => ({ path: `f${i}`, additions: 0, deletions: 0, patch }));
    // What each file shows, made whole file by file.
    const whole = files.flatMap((f, i) => [...prDiffRows([f]).map((r) => ({ ...r, file: i }))]);
    const diff = prDiff(files);
    expect(diff.count).toBe(files.reduce((n, f) => n + 2 + patchLines(f.patch).length, 0));
    expect(prDiffRows(files)).toEqual(whole);
    for (let start = 0; start <= whole.length; start++)
      for (const len of [0, 1, 3, 7, 40])
        expect(diff.rowsAt(start, start + len)).toEqual(whole.slice(start, start + len));
    whole.forEach((r, i) => expect(diff.fileAt(i)).toBe(r.file));
  });
});
