// @vitest-environment jsdom
// Every kind of row that has both a title and a context menu: while its menu
// is open no title of the window can show as a tooltip over the menu, and once
// the menu closes the titles are as they were.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, type Component } from 'svelte';
import { app, editor, prefs } from '../store.svelte';
import {
  entry,
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  stubLayout,
} from '../testing/testing';
import { viewHost } from '../testing/testing-views';
import type { BranchInfo, Commit } from '../core/types';
import Nav from './branches/Nav.svelte';
import ChangesView from './worktree/ChangesView.svelte';
import FileExplorer from './editor/FileExplorer.svelte';
import EditorTabs from './editor/EditorTabs.svelte';
import TabBar from './frame/TabBar.svelte';
import GraphView from './history/GraphView.svelte';
import FileHistory from './history/FileHistory.svelte';
import CommitDetail from './history/CommitDetail.svelte';

const views = viewHost();

const HASH = 'a'.repeat(40);
const commit: Commit = {
  hash: HASH,
  short: HASH.slice(0, 7),
  parents: [],
  author_name: 'Ann Example',
  author_email: 'ann@example.com',
  author_time: 1_750_000_000,
  subject: 'Main side change',
  body: '',
  refs: [{ kind: 'local', name: 'main' }],
};

const branch = (name: string, is_remote = false): BranchInfo => ({
  name,
  oid: HASH,
  upstream: null,
  track: null,
  is_remote,
  committed: 0,
});

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  stubLayout();
  vi.stubGlobal('CSS', { escape: (s: string) => s });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  Element.prototype.scrollIntoView = () => {};
  app.repos = [repo('r1'), repo('r2')];
  app.activeRepoId = 'r1';
  app.repo.status = statusOf({ branch: 'main', unstaged: [entry('src/a.ts')] });
});

afterEach(() => {
  views.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  removeFakeShell();
});

function openSection(title: string) {
  const header = [...document.querySelectorAll<HTMLElement>('.nav .head .toggle')].find(
    (b) => b.querySelector('.title')?.textContent?.trim() === title,
  )!;
  header.click();
  flushSync();
}

// A view, what it needs, and the row to right-click in it once it is drawn.
const ROWS: [string, Component<any>, () => void, string][] = [
  [
    'a local branch of the sidebar',
    Nav,
    () => {
      app.repo.branches = [branch('main'), branch('feature')];
      openSection('Local');
    },
    '.nav .row.ref:not(.current)',
  ],
  [
    'a remote branch of the sidebar',
    Nav,
    () => {
      app.repo.branches = [branch('main'), branch('origin/feature', true)];
      openSection('Remote');
    },
    '.nav .row.remote',
  ],
  [
    'a stash of the sidebar',
    Nav,
    () => {
      app.repo.stashes = [{ id: 'stash@{0}', hash: HASH, message: 'WIP on main' }];
      openSection('Stashes');
    },
    '.nav .row.ref',
  ],
  [
    'a tag of the sidebar',
    Nav,
    () => {
      app.repo.tags = [{ name: 'v1.0', oid: HASH, subject: 'The first release' }];
      openSection('Tags');
    },
    '.nav .row.ref',
  ],
  [
    'a file of the changes list',
    ChangesView,
    () => {
      prefs.changesLayout = 'flat';
      flushSync();
    },
    '.changes .file[data-path="src/a.ts"]',
  ],
  [
    'a file of the explorer',
    FileExplorer,
    () => {
      app.repo.tree = [{ path: 'README.md', status: 'M', ignored: false, is_dir: false }];
      app.repo.treeRead = true;
      flushSync();
    },
    '.explorer .row[data-path="README.md"]',
  ],
  [
    'an editor tab',
    EditorTabs,
    () => {
      editor.tabs.r1 = { openFiles: [{ path: 'src/b.ts', draft: null }], activeFile: 'src/b.ts' };
      flushSync();
    },
    '[role=tab][data-path="src/b.ts"]',
  ],
  [
    'a repository tab',
    TabBar,
    () => {
      app.openTabs = ['r1', 'r2'];
      flushSync();
    },
    '.strip [role=tab]',
  ],
  [
    'a commit of the graph',
    GraphView,
    () => {
      prefs.showGraph = true;
      app.repo.commits = [commit];
    },
    '.graph .row[data-hash]',
  ],
  [
    'a commit of a file history',
    FileHistory,
    () => {
      app.repo.history.fileHistory = { path: 'src/a.ts', commits: [commit], loading: false };
      flushSync();
    },
    '.history .row',
  ],
  [
    "a file of a commit's detail",
    CommitDetail,
    () => {
      app.repo.history.selectedCommit = commit;
      app.repo.history.commitFiles = [{ path: 'src/a.ts', status: 'M', orig_path: null }];
      flushSync();
    },
    '.detail .file',
  ],
];

const titles = () => [...document.querySelectorAll('[title]')].map((e) => e.getAttribute('title'));
const shownTitles = () => titles().filter((t) => t !== '');

describe('a row with a title and a menu', () => {
  it.each(ROWS)('%s shows no tooltip while its menu is open', async (_, view, prepare, selector) => {
    views.show(view);
    prepare();
    const row = await vi.waitFor(() => {
      flushSync();
      const r = document.querySelector<HTMLElement>(selector);
      expect(r).not.toBeNull();
      return r!;
    });
    const before = titles();
    // The row, or what the pointer rests on inside it, has a tooltip of its own.
    expect(row.closest('[title]') ?? row.querySelector('[title]')).not.toBeNull();
    expect(shownTitles().length).toBeGreaterThan(0);

    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
    flushSync();
    expect(document.querySelector('[role=menu]')).not.toBeNull();
    expect(shownTitles()).toEqual([]);

    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    flushSync();
    expect(document.querySelector('[role=menu]')).toBeNull();
    expect(titles()).toEqual(before);
  });
});
