// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import ChangesView from './ChangesView.svelte';
import { app, prefs } from '../../store.svelte';
import { entry, installFakeShell, removeFakeShell, repo, resetPageForTests, statusOf } from '../../testing/testing';

// jsdom lays nothing out: the list's height is what a stand-in observer
// reports for the scroller, when the test says so.
const ROW = 26;
let reports: (() => void)[] = [];
let view: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
  prefs.changesLayout = 'flat';
  reports = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private readonly report: () => void) {}
      observe() {
        reports.push(() => this.report());
      }
      unobserve() {}
      disconnect() {}
    },
  );
});

afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.replaceChildren();
  vi.unstubAllGlobals();
  removeFakeShell();
});

const files = (n: number) => Array.from({ length: n }, (_, i) => entry(`f${String(i).padStart(4, '0')}.txt`));

function show() {
  view = mount(ChangesView, { target: document.body, props: {} });
  flushSync();
  return document.querySelector<HTMLElement>('.changes .scroll')!;
}

function measure(scroller: HTMLElement, height: number) {
  Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: height });
  for (const report of reports) report();
  flushSync();
}

const drawn = () => document.querySelectorAll('.changes .slot').length;
const paths = () => [...document.querySelectorAll<HTMLElement>('.changes .file')].map((e) => e.dataset.path);

describe('the changes list', () => {
  it('made again, starts from the height its last list measured', () => {
    app.repo.status = statusOf({ unstaged: files(300) });
    measure(show(), 10 * ROW);
    // Ten rows in view and the one row of margin a new list gets.
    expect(drawn()).toBe(11);
    unmount(view!);
    view = null;
    reports = [];
    // No measure yet: the remembered height gives the rows, not a guess.
    show();
    expect(drawn()).toBe(11);
  });

  it('keeps its place when a refresh brings a new list', () => {
    app.repo.status = statusOf({ unstaged: files(300) });
    const scroller = show();
    measure(scroller, 10 * ROW);
    scroller.scrollTop = 150 * ROW;
    scroller.dispatchEvent(new Event('scroll'));
    flushSync();
    const before = paths();
    // Row 150 (past the two groups above the files' header), one row of margin before it.
    expect(before[0]).toBe('f0146.txt');
    // The same files read again, one more at the end: a new list object.
    app.repo.status = statusOf({ unstaged: [...files(300), entry('zz.txt')] });
    flushSync();
    expect(scroller.scrollTop).toBe(150 * ROW);
    expect(paths()).toEqual(before);
  });
});
