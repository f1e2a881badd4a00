import { describe, expect, it } from 'vitest';
import { dropdownRows, filterRefs, pushTitle, refMatcher, stripRemote, updateTitle, type RefMatches } from './refs';
import type { BranchInfo } from '../core/types';

const b = (name: string, is_remote = false): BranchInfo => ({
  name,
  oid: 'o',
  upstream: null,
  track: null,
  is_remote,
  committed: 0,
});

describe('ref lists', () => {
  it('filters by the trimmed, lower-cased query in input order', () => {
    expect(filterRefs(['Main', 'feat/MAIN-x', 'dev'], '  main ')).toEqual(['Main', 'feat/MAIN-x']);
    expect(filterRefs(['b', 'a'], '   ')).toEqual(['b', 'a']);
  });

  it('one list filtered query after query (typed, narrowed, widened, pasted) matches a fresh filter', () => {
    const items = ['Main', 'feat/MAIN-x', 'dev', 'feat/devtools', 'v1.2.0', 'V1.20.1', 'release/1.2'];
    const match = refMatcher(items);
    const seen = (m: RefMatches) => Array.from({ length: m.size }, (_, j) => m.at(j));
    for (const q of ['f', 'fe', 'feat/', 'feat/d', 'feat/', 'EAT', ' 1.2', '1.2.', '1.20', '', 'zz', 'z', 'dev']) {
      expect(seen(match(q)), q).toEqual(items.filter((n) => n.toLowerCase().includes(q.trim().toLowerCase())));
    }
    expect(match('  ').at(1)).toBe('feat/MAIN-x');
  });

  it('the drop-down: locals in store order; remotes only with a filter, and only without a local twin', () => {
    const branches = [
      b('zeta'),
      b('alpha'),
      b('origin/alpha', true),
      b('origin/feat/alpha-2', true),
      b('origin/zeta', true),
    ];
    expect(dropdownRows(branches, '').map((r) => (r.kind === 'header' ? '#' : r.branch.name))).toEqual([
      'zeta',
      'alpha',
    ]);
    expect(dropdownRows(branches, 'ALPHA').map((r) => (r.kind === 'header' ? '#' : r.branch.name))).toEqual([
      'alpha',
      '#',
      'origin/feat/alpha-2',
    ]);
    expect(dropdownRows(branches, 'nothing')).toEqual([]);
  });
});

describe('top-bar tooltips', () => {
  const s = (over = {}) => ({ detached: false, upstream: 'origin/main', ...over });
  it.each([
    [{ opState: {}, status: s(), behind: 0, pullMode: 'ff' }, 'Finish or abort the operation in progress first'],
    [
      { opState: null, status: s({ detached: true }), behind: 0, pullMode: 'ff' },
      "You're on a detached commit — check out a branch to update it",
    ],
    [
      { opState: null, status: s({ upstream: null }), behind: 0, pullMode: 'ff' },
      "This branch isn't tracking a remote branch yet",
    ],
    [
      { opState: null, status: s(), behind: 0, pullMode: 'rebase' },
      'Fetch and integrate — nothing waiting right now (rebasing your commits on top)',
    ],
    [
      { opState: null, status: s(), behind: 1, pullMode: 'ff' },
      'Bring in 1 commit by merging. Uncommitted work is stashed and restored.',
    ],
    [
      { opState: null, status: s(), behind: 4, pullMode: 'ff-only' },
      'Bring in 4 commits by merging. Uncommitted work is stashed and restored.',
    ],
  ])('update title %#', (state, title) => {
    expect(updateTitle(state)).toBe(title);
  });

  it('push title', () => {
    expect([pushTitle(0), pushTitle(1), pushTitle(3)]).toEqual([
      'git push',
      'Push 1 commit (marked ↑ in the graph)',
      'Push 3 commits (marked ↑ in the graph)',
    ]);
    // Without a remote the count does not matter: nothing can be pushed.
    expect([pushTitle(2, false), pushTitle(2, null), pushTitle(0, true)]).toEqual([
      "There's no remote to push to",
      'Push 2 commits (marked ↑ in the graph)',
      'git push',
    ]);
  });
});

describe('stripRemote', () => {
  it.each([
    ['origin/feat', 'feat'],
    ['upstream/a/b/c', 'a/b/c'],
    ['origin', 'origin'],
    ['origin/', 'origin/'],
  ])('%s gives %s', (name, want) => {
    expect(stripRemote(name)).toBe(want);
  });
});
