// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import Viewer from './Viewer.svelte';
import { app, refresh, switchRepo } from '../../store.svelte';
import {
  answerRefreshReads,
  entry,
  flush,
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  type FakeShell,
} from '../../testing/testing';

// Two versions of one file's diff with the same status letters (" M" both
// times): only the hunks differ.
const diff = (line: string) => `diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1 +1 @@\n-old\n+${line}\n`;

let shell: FakeShell;
let view: ReturnType<typeof mount> | null = null;
let target: HTMLElement;

beforeEach(() => {
  resetPageForTests();
  shell = installFakeShell();
  answerRefreshReads(shell, { get_status: statusOf({ unstaged: [entry('f.txt')] }) });
  app.repos = [repo('a')];
  switchRepo('a');
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
    unobserve() {}
  } as unknown as typeof ResizeObserver;
  // jsdom lacks what the editor and its tabs use to measure and find.
  globalThis.CSS ??= { escape: (v: string) => v } as unknown as typeof CSS;
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  Element.prototype.scrollIntoView ??= () => {};
  // jsdom lays nothing out: the diff's scroller gets a height here.
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  target = document.body.appendChild(document.createElement('div'));
});

afterEach(() => {
  if (view) void unmount(view);
  view = null;
  target.remove();
  removeFakeShell();
});

const rows = () => [...target.querySelectorAll('.diff .line')].map((e) => e.textContent);
const reads = () => shell.calls.filter((c) => c.name === 'get_diff').length;

// The editor's code arrives by a dynamic import: on a loaded machine that
// takes real time, not a number of microtask turns.
async function settleUntil(done: () => boolean, ms = 10000): Promise<void> {
  const end = Date.now() + ms;
  while (!done() && Date.now() < end) {
    await settle();
    if (!done()) await new Promise((r) => setTimeout(r, 10));
  }
}

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await flush();
    flushSync();
  }
}

describe('the viewer follows refreshes', () => {
  it('reads the diff again after a refresh that keeps the status object, and shows the new hunks', async () => {
    let patch = diff('first');
    shell.answers.get_diff = () => patch;
    await refresh();
    app.repo.selected = { kind: 'work', path: 'f.txt', section: 'unstaged' };
    app.repo.centerView = 'file';
    view = mount(Viewer, { target });
    await settle();
    expect(rows()).toEqual(['-old', '+first']);
    const shown = app.repo.status;
    const before = reads();

    // A hunk action changed the file's diff, not its letters.
    patch = diff('second');
    await refresh();
    await settle();
    expect(app.repo.status).toBe(shown);
    expect(reads()).toBe(before + 1);
    expect(rows()).toEqual(['-old', '+second']);

    // An equal answer leaves the rows on screen as they were.
    const row = target.querySelector('.diff .line.add');
    await refresh();
    await settle();
    expect(reads()).toBe(before + 2);
    expect(target.querySelector('.diff .line.add')).toBe(row);
  });

  it('a clean editor tab reads the disk again after a refresh that keeps the status object', async () => {
    let disk = 'one\n';
    shell.answers.get_file_content = () => ({
      kind: 'text',
      text: disk,
      ext: 'txt',
      data_url: null,
      mime: null,
      size: 0,
    });
    await refresh();
    app.repo.selected = { kind: 'work', path: 'f.txt', section: 'unstaged' };
    app.repo.centerView = 'file';
    app.viewerMode = 'file';
    view = mount(Viewer, { target });
    const text = () => target.querySelector('.cm-content')?.textContent;
    await settleUntil(() => text() === 'one');
    expect(text()).toBe('one');

    disk = 'two\n';
    await refresh();
    await settleUntil(() => text() === 'two');
    expect(text()).toBe('two');
  });
});
