import { describe, expect, it } from 'vitest';
import {
  commitDetailDate,
  dayHeader,
  graphDate,
  graphRelativeDate,
  historyDate,
  historyRelativeDate,
  hoverCardDate,
  startsNewDay,
} from './dates';
import { placeHoverCard } from '../kit/hovercard';
import { compareBase, compareTotals, filesChangedLabel } from './compare';
import { patchLines } from '../diff/patch-lines';
import { changedFilesLabel, fileNameParts, historyFooter, statusColor, statusLabel } from './commitdetail';
import { DAY_H, ROW_H, edgePath, edgesInRows, laneAreaWidth, laneX, listLayout, rowY } from './graphdraw';
import { itemsInView } from '../kit/virtual-window';
import type { DiffFile, StatusResult } from '../core/types';

const NOW = 1_700_000_000;
const MIN = 60;
const HOUR = 3600;
const DAY = 86400;

describe('relative dates', () => {
  it.each([
    [0, 'now'],
    [59, 'now'],
    [-500, 'now'],
    [60, '1m'],
    [59 * MIN + 59, '59m'],
    [HOUR, '1h'],
    [DAY - 1, '23h'],
    [DAY, '1d'],
    [29 * DAY + 23 * HOUR, '29d'],
    [30 * DAY, '1mo'],
    [364 * DAY, '12mo'],
    [365 * DAY, '1y'],
    [3 * 365 * DAY + DAY, '3y'],
  ])('the graph reads %d seconds ago as %s', (ago, want) => {
    expect(graphRelativeDate(NOW - ago, NOW)).toBe(want);
  });

  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [-3600, 'just now'],
    [60, '1m ago'],
    [HOUR - 1, '59m ago'],
    [HOUR, '1h ago'],
    [DAY, '1d ago'],
    [29 * DAY, '29d ago'],
    [30 * DAY, '1mo ago'],
    [359 * DAY, '11mo ago'],
    [360 * DAY, '1y ago'],
    [365 * DAY, '1y ago'],
    [720 * DAY, '2y ago'],
  ])('the file history reads %d seconds ago as %s', (ago, want) => {
    expect(historyRelativeDate(NOW - ago, NOW)).toBe(want);
  });

  it('follows the date format, each view with its own absolute fields', () => {
    const t = Date.UTC(2024, 2, 5, 12) / 1000;
    expect(graphDate(t, 'relative', t + 2 * DAY)).toBe('2d');
    expect(historyDate(t, 'relative', t + 2 * DAY)).toBe('2d ago');
    expect(graphDate(t, 'absolute', undefined, 'en-US')).toBe('Mar 5, 24');
    expect(historyDate(t, 'absolute', undefined, 'en-US')).toBe('Mar 5, 2024');
    expect(dayHeader(t, 'en-US')).toBe('Commits on Tue, Mar 5, 2024');
    expect(hoverCardDate(t, 'en-US')).toMatch(/^Mar 5, 2024, \d{1,2}:\d{2}\s?[AP]M$/);
    expect(commitDetailDate(t, 'en-US')).toMatch(/^Mar 5, 2024, \d{2}:\d{2}\s?[AP]M$/);
  });

  it('starts a day header at the first row and at each new local day', () => {
    const at = (h: number, m: number, day = 1) => new Date(2024, 0, day, h, m).getTime() / 1000;
    const times = [at(23, 59), at(9, 0), at(23, 59, 0), at(0, 0, 0)];
    expect(times.map((_, i) => startsNewDay(times, i))).toEqual([true, false, true, false]);
  });
});

describe('placeHoverCard', () => {
  const node = { left: 400, right: 424, top: 300 };
  it.each([
    ['right of the node', node, 1600, 1000, { left: 434, top: 294 }],
    [
      'left of the node near the right edge',
      { left: 1300, right: 1324, top: 300 },
      1600,
      1000,
      { left: 960, top: 294 },
    ],
    ['just fitting on the right', { left: 1226, right: 1250, top: 300 }, 1600, 1000, { left: 1260, top: 294 }],
    ['moved up above the bottom', { ...node, top: 900 }, 1600, 1000, { left: 434, top: 840 }],
    ['never above 10 px', { ...node, top: 0 }, 1600, 1000, { left: 434, top: 10 }],
    ['at 10 px in a window too low for the card', node, 1600, 120, { left: 434, top: 10 }],
  ])('%s', (_, box, w, h, want) => {
    expect(placeHoverCard(box, w, h)).toEqual(want);
  });
});

describe('compare view', () => {
  const status = (branch: string | null, detached = false) => ({ branch, detached }) as StatusResult;
  it('compares against the current branch, else HEAD', () => {
    expect(compareBase(status('main'))).toBe('main');
    expect(compareBase(status(null, true))).toBe('HEAD');
    expect(compareBase(status('main', true))).toBe('HEAD');
    expect(compareBase(null)).toBe('HEAD');
  });

  it('sums the counts and labels the file count', () => {
    const f = (additions: number, deletions: number) => ({ path: 'x', additions, deletions, patch: '' }) as DiffFile;
    expect(compareTotals([f(3, 1), f(0, 4)])).toEqual({ additions: 3, deletions: 5 });
    expect(compareTotals([])).toEqual({ additions: 0, deletions: 0 });
    expect([0, 1, 2].map(filesChangedLabel)).toEqual(['0 files changed', '1 file changed', '2 files changed']);
  });

  it('shows a block without its diff headers and styles each line', () => {
    const patch = [
      'diff --git a/q.sql b/q.sql',
      'index 1..2 100644',
      '--- a/q.sql',
      '+++ b/q.sql',
      '@@ -1,3 +1,3 @@',
      ' select 1;',
      '--- old comment',
      '+++new',
      '-x',
      '+y',
      '\\ No newline at end of file',
      '',
    ].join('\n');
    expect(patchLines(patch)).toEqual([
      { text: '@@ -1,3 +1,3 @@', kind: 'hunk' },
      { text: ' select 1;', kind: 'plain' },
      { text: '--- old comment', kind: 'del' },
      { text: '+++new', kind: 'add' },
      { text: '-x', kind: 'del' },
      { text: '+y', kind: 'add' },
      { text: '\\ No newline at end of file', kind: 'plain' },
      { text: ' ', kind: 'plain' },
    ]);
  });

  it('keeps the meta lines of new, deleted, renamed and binary files', () => {
    const patch = 'diff --git a/a b/b\nsimilarity index 100%\nrename from a\nrename to b\n';
    expect(patchLines(patch).map((l) => l.kind)).toEqual(['plain', 'meta', 'meta', 'plain']);
    const added = 'diff --git a/n b/n\nnew file mode 100644\nindex 0..1\nBinary files /dev/null and b/n differ\n';
    expect(patchLines(added)).toEqual([
      { text: 'new file mode 100644', kind: 'meta' },
      { text: 'Binary files /dev/null and b/n differ', kind: 'plain' },
      { text: ' ', kind: 'plain' },
    ]);
  });
});

describe('commit detail rows', () => {
  it('names statuses and their colours', () => {
    expect(['M', 'A', 'D', 'R', 'C', 'T', 'X'].map(statusLabel)).toEqual([
      'modified',
      'added',
      'deleted',
      'renamed',
      'copied',
      'typechange',
      'X',
    ]);
    expect(['M', 'T', 'A', 'D', 'R', 'C', 'U'].map(statusColor)).toEqual([
      'var(--amber)',
      'var(--amber)',
      'var(--green)',
      'var(--red)',
      'var(--blue)',
      'var(--blue)',
      null,
    ]);
  });

  it.each([
    ['src/lib/a.ts', null, { from: null, dir: 'src/lib/', name: 'a.ts' }],
    ['top.txt', null, { from: null, dir: '', name: 'top.txt' }],
    ['new/b.ts', 'old/dir/a.ts', { from: 'a.ts', dir: 'new/', name: 'b.ts' }],
  ])('splits %s', (path, orig, want) => {
    expect(fileNameParts(path, orig)).toEqual(want);
  });

  it('counts files and commits', () => {
    expect([0, 1, 5].map(changedFilesLabel)).toEqual(['0 changed files', '1 changed file', '5 changed files']);
    expect([1, 2].map(historyFooter)).toEqual(['1 commit · follows renames', '2 commits · follows renames']);
  });
});

describe('graph drawing', () => {
  it('places lanes and rows', () => {
    expect(laneAreaWidth(0)).toBe(48);
    expect(laneAreaWidth(3)).toBe(96);
    expect([laneX(0), laneX(2)]).toEqual([216, 248]);
    expect([rowY(0), rowY(3)]).toEqual([21, 147]);
  });

  it('draws straight lanes and bends in the row below the child', () => {
    expect(edgePath({ fromRow: 0, fromCol: 0, toRow: 2, toCol: 0, color: '' })).toBe('M216 21L216 105');
    // Next row: the curve ends on the parent itself.
    expect(edgePath({ fromRow: 0, fromCol: 0, toRow: 1, toCol: 1, color: '' })).toBe(
      'M216 21L216 34.44C216 63 232 49.56 232 63',
    );
    // Further down: the curve ends one row below the child, then runs down.
    expect(edgePath({ fromRow: 1, fromCol: 1, toRow: 4, toCol: 0, color: '' })).toBe(
      'M232 63L232 76.44C232 105 216 91.56 216 105L216 189',
    );
  });

  it('picks the edges of the visible rows', () => {
    const e = (fromRow: number, toRow: number) => ({ fromRow, fromCol: 0, toRow, toCol: 0, color: '' });
    const edges = [e(0, 1), e(2, 50), e(60, 61), e(5, 9)];
    expect(edgesInRows(edges, 20, 30)).toEqual([e(2, 50)]);
    expect(edgesInRows(edges, 9, 9)).toEqual([e(2, 50), e(5, 9)]);
  });
});

describe('list mode layout', () => {
  // Rows 0-1 on one day, 2 on the next, 3-4 on a third.
  const day = [true, false, true, true, false];
  const { items, height } = listLayout([0, 0, 0, 0, 0], (i) => day[i], 42);

  it('puts a day header before each new day and stacks the items without gaps', () => {
    expect(items.map((it) => `${it.kind}${it.row}`)).toEqual([
      'day0',
      'row0',
      'row1',
      'day2',
      'row2',
      'day3',
      'row3',
      'row4',
    ]);
    for (let i = 1; i < items.length; i++) expect(items[i].top).toBe(items[i - 1].top + items[i - 1].height);
    expect(items[0].top).toBe(42);
    expect(height).toBe(42 + 3 * DAY_H + 5 * ROW_H);
  });

  it.each([
    ['the top', 0, 42 + DAY_H + 1, ['day0', 'row0']],
    ['a window inside one row', items[2].top + 5, items[2].top + 10, ['row1']],
    ['a window ending on an item edge', items[3].top, items[4].top, ['day2']],
    ['past the end', height + 100, height + 500, []],
  ])('finds the items that meet %s', (_, from, to, want) => {
    const r = itemsInView(items, from, to);
    expect(items.slice(r.first, r.last + 1).map((it) => `${it.kind}${it.row}`)).toEqual(want);
  });
});
