// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import DiffView from './DiffView.svelte';
import { installFakeShell, removeFakeShell, resetPageForTests } from '../../testing/testing';

// jsdom lays nothing out: the scroller's height is what a stand-in observer
// reports, when the test says so.
let reports: (() => void)[] = [];
let view: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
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
  // No idle building ahead: the rows counted are those of the first frame.
  vi.stubGlobal('requestAnimationFrame', () => 0);
  vi.stubGlobal('cancelAnimationFrame', () => {});
});

afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.replaceChildren();
  vi.unstubAllGlobals();
  removeFakeShell();
});

const LINES = 200;
const patch = [
  'diff --git a/a.txt b/a.txt',
  '--- a/a.txt',
  '+++ b/a.txt',
  `@@ -1,${LINES} +1,${LINES} @@`,
  ...Array.from({ length: LINES }, (_, i) => ` line ${i}`),
  '',
].join('\n');

function show() {
  view = mount(DiffView, { target: document.body, props: { patch, section: 'unstaged', path: 'a.txt' } });
  flushSync();
  return document.querySelector<HTMLElement>('.diff .scroll')!;
}

const lines = () => document.querySelectorAll('.diff .rows .line').length;

describe('the diff view', () => {
  it('opened again, builds the rows of the height the last diff view measured', () => {
    const scroller = show();
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 30 + 19 * 10 });
    for (const report of reports) report();
    flushSync();
    // The hunk's bar (30 px), ten lines of 19 px (12.5 px type) and four past the edge.
    expect(lines()).toBe(14);
    unmount(view!);
    view = null;
    reports = [];
    // Not measured yet: the lines in view are there from the start all the same.
    show();
    expect(lines()).toBe(10);
  });
});
