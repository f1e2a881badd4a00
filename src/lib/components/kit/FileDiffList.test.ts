// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, type Component } from 'svelte';
import { app } from '../../store.svelte';
import { installFakeShell, removeFakeShell, repo, resetPageForTests, stubLayout } from '../../testing/testing';
import { prDetail } from '../../testing/testing-prs';
import { viewHost } from '../../testing/testing-views';
import type { DiffFile } from '../../core/types';
import CompareView from '../history/CompareView.svelte';
import PrView from '../prs/PrView.svelte';
import FileDiffList from './FileDiffList.svelte';

const views = viewHost();

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  // jsdom lays nothing out: every view is 600 px high and nothing stands
  // above the rows, so the rows' scroll offset is the scroller's.
  stubLayout(600);
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
});

afterEach(() => {
  views.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  removeFakeShell();
});

/** A file of one hunk of `lines` lines: its head (2 rows), the hunk line,
 * the lines and the blank after the last line feed. */
function diffFile(path: string, lines: number): DiffFile {
  const body = Array.from({ length: lines }, (_, k) => ` +-`[k % 3] + `${path} line ${k}`);
  const patch = [`diff --git a/${path} b/${path}`, 'index 1..2 100644', `--- a/${path}`, `+++ b/${path}`]
    .concat([`@@ -1,${lines} +1,${lines} @@`, ...body])
    .join('\n');
  return {
    path,
    additions: body.filter((l) => l[0] === '+').length,
    deletions: body.filter((l) => l[0] === '-').length,
    patch: patch + '\n',
  };
}

// a.ts takes rows 0-13, b.ts 14-21, c.ts 22-35.
const FILES = [diffFile('a.ts', 10), diffFile('b.ts', 4), diffFile('c.ts', 10)];

/** What stands pinned at the top after scrolling to `top`: the file's path and
 * how far it is pushed up, or null. */
function pinnedAt(scroller: HTMLElement, top: number): [string, number] | null {
  scroller.scrollTop = top;
  scroller.dispatchEvent(new Event('scroll'));
  flushSync();
  const pin = document.querySelectorAll<HTMLElement>('.fhead.pin');
  if (pin.length === 0) return null;
  expect(pin).toHaveLength(1);
  const shift = /^translateY\((-\d+)px\)$/.exec(pin[0].style.transform);
  expect(pin[0].style.transform === '' || shift !== null).toBe(true);
  return [pin[0].querySelector('.path')!.textContent!, shift ? Number(shift[1]) : 0];
}

/** At each offset, in rows and pixels: the file whose lines meet the top keeps
 * its head there until the next head arrives, and that head pushes it up. */
function cases(R: number): [number, [string, number] | null][] {
  return [
    [0, ['a.ts', 0]],
    [3 * R, ['a.ts', 0]],
    // b.ts's head (row 14) two rows below the top: the pin rests on it.
    [12 * R, ['a.ts', 0]],
    [12 * R + 1, ['a.ts', -1]],
    [13 * R, ['a.ts', -R]],
    [14 * R - 1, ['a.ts', -(2 * R - 1)]],
    [14 * R, ['b.ts', 0]],
    [15 * R + 7, ['b.ts', 0]],
    // b.ts is short: its head is pushed while its own lines still show.
    [20 * R, ['b.ts', 0]],
    [21 * R + 3, ['b.ts', -(R + 3)]],
    [22 * R, ['c.ts', 0]],
    // The end of the rows pushes the last head away.
    [34 * R, ['c.ts', 0]],
    [35 * R, ['c.ts', -R]],
    [36 * R - 1, ['c.ts', -(2 * R - 1)]],
    [36 * R, null],
    [40 * R, null],
  ];
}

type Shown = { name: string; row: number; scroller: () => HTMLElement; mount: () => void };
const both: Shown[] = [
  {
    name: 'the compare view',
    row: 19,
    scroller: () => document.querySelector<HTMLElement>('.compare .scroll')!,
    mount: () => {
      app.repo.history.compare = { base: 'main', target: 'topic', files: FILES };
      views.show(CompareView);
    },
  },
  {
    name: 'the pull-request view',
    row: 20,
    scroller: () => document.querySelector<HTMLElement>('.prview .diff')!,
    mount: () => {
      app.repo.prs.files = FILES;
      views.show(PrView as Component<{ pr: ReturnType<typeof prDetail> }>, { pr: prDetail() });
    },
  },
];

describe('the pinned file head', () => {
  it.each(both)('in $name names the file whose lines meet the top, pushed up by the next', (view) => {
    view.mount();
    const got = cases(view.row).map(([top]) => [top, pinnedAt(view.scroller(), top)]);
    expect(got).toEqual(cases(view.row));
  });

  it('holds the same rule with line numbers and any row height', () => {
    views.show(FileDiffList, { files: FILES, rowHeight: 23, numbers: true, remember: 'test', class: 'list' });
    const scroller = document.querySelector<HTMLElement>('.list')!;
    expect(cases(23).map(([top]) => [top, pinnedAt(scroller, top)])).toEqual(cases(23));
    // Numbered lines: the old and new numbers, then the text.
    const line = [...document.querySelectorAll('.line')].find((l) => l.textContent!.includes('c.ts line 3'))!;
    expect([...line.children].map((c) => c.textContent)).toEqual(['3', '3', ' c.ts line 3']);
  });

  it('is not drawn for no files', () => {
    views.show(FileDiffList, { files: [], rowHeight: 19, remember: 'test', class: 'list' });
    const scroller = document.querySelector<HTMLElement>('.list')!;
    expect([0, 50].map((top) => pinnedAt(scroller, top))).toEqual([null, null]);
  });
});
