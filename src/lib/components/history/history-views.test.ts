// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { app, editor, prefs } from '../../store.svelte';
import {
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  stubLayout,
} from '../../testing/testing';
import type { Commit } from '../../core/types';
import GraphView from './GraphView.svelte';
import FileHistory from './FileHistory.svelte';
import Nav from '../branches/Nav.svelte';
import EditorTabs from '../editor/EditorTabs.svelte';
import CloneDialog from '../repos/CloneDialog.svelte';
import { viewHost } from '../../testing/testing-views';

const NOW = 1_750_000_000;

function commit(hash: string, over: Partial<Commit> = {}): Commit {
  return {
    hash,
    short: hash.slice(0, 7),
    parents: [],
    author_name: 'Ann Example',
    author_email: 'ann@example.com',
    author_time: NOW - 30,
    subject: `Subject ${hash}`,
    body: '',
    refs: [],
    ...over,
  };
}

const views = viewHost();
const show = views.show;

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  vi.spyOn(Date, 'now').mockReturnValue(NOW * 1000);
  // jsdom has no drawing surface; the rows are what these tests look at.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  // Nor anything that lays out; names need no escaping here.
  stubLayout();
  vi.stubGlobal('CSS', { escape: (s: string) => s });
  Element.prototype.scrollIntoView = () => {};
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
});

afterEach(() => {
  views.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  removeFakeShell();
});

describe('graph rows', () => {
  function rows() {
    return [...document.querySelectorAll<HTMLElement>('.graph .row[data-hash]')];
  }

  it.each([
    ['graph', true],
    ['list', false],
  ])('in %s mode hold the marker, the subject with its body line and the date, nothing else', async (_mode, graph) => {
    prefs.showGraph = graph;
    prefs.showAvatars = false;
    app.repo.status = statusOf();
    app.repo.commits = [
      commit('a'.repeat(40), { subject: 'First', body: 'First body line\nsecond line' }),
      commit('b'.repeat(40), { subject: 'Second', author_time: NOW - 3 * 3600 }),
    ];
    app.repo.unpushed = ['a'.repeat(40)];
    show(GraphView);
    // The graph builds its rows after a painted frame.
    await vi.waitFor(() => {
      flushSync();
      expect(rows()).toHaveLength(2);
    });
    const [first, second] = rows();
    const cells = (row: HTMLElement) =>
      [...row.children].filter((c) => !c.classList.contains('labels')).map((c) => c.className.split(' ')[0]);
    expect(cells(first)).toEqual(['unpushed', 'msg', 'date']);
    expect(cells(second)).toEqual(['msg', 'date']);
    expect(first.querySelector('.subject')?.textContent).toBe('First');
    expect(first.querySelector('.body')?.textContent).toBe('First body line');
    expect(first.querySelector('.unpushed')?.getAttribute('title')).toBe('Not pushed yet');
    // Neither the author nor the short hash is a column.
    expect(first.textContent).not.toContain('Ann Example');
    expect(first.textContent).not.toContain('aaaaaaa');
    expect(second.querySelector('.date')?.textContent?.trim()).toBe('3h');
  });

  it('take the relative date when a row is drawn, not when the log arrived', () => {
    prefs.showGraph = false;
    app.repo.status = statusOf();
    app.repo.commits = [commit('c'.repeat(40))];
    show(GraphView);
    const date = () => document.querySelector('.graph .row[data-hash] .date')?.textContent?.trim();
    expect(date()).toBe('now');
    // Two hours on, the row is drawn again (here by a change of the date format there and back).
    vi.spyOn(Date, 'now').mockReturnValue((NOW + 7200) * 1000);
    prefs.dateFormat = 'absolute';
    flushSync();
    prefs.dateFormat = 'relative';
    flushSync();
    expect(date()).toBe('2h');
  });

  it('give the avatar node no tooltip of its own over the hover card', async () => {
    prefs.showGraph = true;
    prefs.showAvatars = true;
    app.repo.status = statusOf();
    app.repo.commits = [commit('d'.repeat(40))];
    show(GraphView);
    await vi.waitFor(() => {
      flushSync();
      expect(document.querySelector('.graph .avnode')).not.toBeNull();
    });
    expect(document.querySelector('.graph .avnode')!.hasAttribute('title')).toBe(false);
  });
});

describe('the graph hover card', () => {
  async function hovered() {
    prefs.showGraph = true;
    prefs.showAvatars = true;
    app.repo.status = statusOf();
    app.repo.commits = [commit('d'.repeat(40), { subject: 'Main side change' })];
    show(GraphView);
    const node = await vi.waitFor(() => {
      flushSync();
      const n = document.querySelector<HTMLElement>('.graph .avnode');
      expect(n).not.toBeNull();
      return n!;
    });
    const enter = () => {
      node.dispatchEvent(new MouseEvent('mouseenter'));
      flushSync();
    };
    enter();
    return { node, enter };
  }
  const card = () => document.querySelector('[role=tooltip]')?.querySelector('.csubject')?.textContent ?? null;

  it('goes when the pointer leaves the node and when the window is resized', async () => {
    const { node, enter } = await hovered();
    expect(card()).toBe('Main side change');
    node.dispatchEvent(new MouseEvent('mouseleave'));
    flushSync();
    expect(card()).toBeNull();
    enter();
    window.dispatchEvent(new Event('resize'));
    flushSync();
    expect(card()).toBeNull();
  });

  it("goes when any view's menu opens, and comes again once it closed", async () => {
    const { enter } = await hovered();
    // A menu of another view, the sidebar's, opened while the pointer rests on the node.
    show(Nav);
    app.repo.branches = [
      { name: 'main', oid: 'd'.repeat(40), upstream: null, track: null, is_remote: false, committed: 0 },
    ];
    flushSync();
    expect(card()).toBe('Main side change');
    document.querySelector<HTMLElement>('.nav .head .toggle')!.click();
    flushSync();
    document
      .querySelector('.nav .row.ref')!
      .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 30 }));
    flushSync();
    expect(document.querySelector('[role=menu]')).not.toBeNull();
    expect(card()).toBeNull();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    flushSync();
    enter();
    expect(card()).toBe('Main side change');
  });
});

describe('file history footer', () => {
  it('shows only once the history has loaded', () => {
    app.repo.history.fileHistory = { path: 'src/a.txt', commits: [], loading: true };
    show(FileHistory);
    expect(document.body.textContent).toContain('Reading history…');
    expect(document.querySelector('.history footer')).toBeNull();
    app.repo.history.fileHistory = { path: 'src/a.txt', commits: [commit('e'.repeat(40))], loading: false };
    flushSync();
    expect(document.querySelector('.history footer')?.textContent).toBe('1 commit · follows renames');
  });
});

describe('editor tab menu', () => {
  it('offers "File history…", which opens the file history of the tab', async () => {
    editor.tabs.r1 = { openFiles: [{ path: 'src/b.ts', draft: null }], activeFile: 'src/b.ts' };
    show(EditorTabs);
    const tab = document.querySelector<HTMLElement>('[role=tab][data-path="src/b.ts"]')!;
    tab.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
    flushSync();
    const items = [...document.querySelectorAll<HTMLElement>('[role=menuitem]')];
    const labels = items.map((i) => i.textContent?.trim());
    expect(labels).toEqual(['Close', 'Close others', 'File history…', 'Reveal in Finder', 'Copy path']);
    items[2].click();
    flushSync();
    expect(app.repo.panel).toBe('history');
    expect(app.repo.history.fileHistory?.path).toBe('src/b.ts');
  });
});

describe('clone dialog', () => {
  it('turns spell checking, capitals and corrections off in the address field', () => {
    show(CloneDialog, { onClose: () => {} });
    const input = document.querySelector<HTMLInputElement>('input[placeholder^="https://"]')!;
    expect(input.getAttribute('spellcheck')).toBe('false');
    expect(input.getAttribute('autocapitalize')).toBe('off');
    expect(input.getAttribute('autocorrect')).toBe('off');
  });
});
