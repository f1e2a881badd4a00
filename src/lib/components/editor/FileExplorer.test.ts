// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import FileExplorer from './FileExplorer.svelte';
import { activeFile, app, ensureOpenFile, prefs, setDraft, toast } from '../../store.svelte';
import { ensureTree, refresh } from '../../store/refresh.svelte';
import {
  answerRefreshReads,
  entry,
  flush,
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  stubLayout,
  type FakeShell,
} from '../../testing/testing';
import type { TreeFile } from '../../core/types';

const f = (path: string, status = 'clean', ignored = false, is_dir = false): TreeFile => ({
  path,
  status,
  ignored,
  is_dir,
});

const TREE: TreeFile[] = [
  f('.env', 'clean', true),
  f('README.md'),
  f('dist', 'clean', true, true),
  f('src/<b>x&amp;.ts', '?'),
  f('src/app.ts', 'M'),
  f('src/util.ts', 'A'),
];

let shell: FakeShell;
let view: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  resetPageForTests();
  shell = installFakeShell();
  answerRefreshReads(shell);
  stubLayout();
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
});

afterEach(() => {
  if (view) void unmount(view);
  view = null;
  document.body.replaceChildren();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  removeFakeShell();
});

function showTree(tree: TreeFile[] = TREE, staged: string[] = []) {
  app.repo.status = statusOf({ staged: staged.map((p) => entry(p)) });
  app.repo.tree = tree;
  app.repo.treeRead = true;
}

function mountView() {
  view = mount(FileExplorer, { target: document.body, props: {} });
  flushSync();
}

const rows = () => [...document.querySelectorAll<HTMLElement>('.explorer .row')];
// A row as read: its name, count, stage button, tag or letter (the file badge left out).
const rowTexts = () =>
  rows().map((r) =>
    [...r.querySelectorAll('.name, .count, .stage, .tag, .letter')].map((e) => e.textContent!.trim()).join(' '),
  );
const row = (path: string) => document.querySelector<HTMLElement>(`.explorer .row[data-path="${path}"]`)!;
const note = () => document.querySelector('.explorer .note')?.textContent;

async function typeFilter(text: string) {
  const input = document.querySelector<HTMLInputElement>('.explorer input')!;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

function menuOf(path: string): string[] {
  row(path).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
  flushSync();
  const labels = [...document.querySelectorAll<HTMLElement>('[role=menu] .item, [role=menu] .sep')].map((e) =>
    e.classList.contains('sep') ? '—' : e.textContent!.trim(),
  );
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  flushSync();
  return labels;
}

describe('the explorer body', () => {
  it('says "Loading…" until the status and the tree are read, never "no files" meanwhile', () => {
    mountView();
    expect(note()).toBe('Loading…');
    app.repo.status = statusOf();
    flushSync();
    expect(note()).toBe('Loading…');
    app.repo.treeRead = true;
    flushSync();
    expect(note()).toBe('This repository has no files yet.');
  });

  it('shows a failed tree read in place of "Loading…", without a toast, until a read works', async () => {
    app.sidebarMode = 'files';
    app.navVisible = true;
    shell.answers.list_tree = () => {
      throw { kind: 'git', message: 'fatal: unable to read index' };
    };
    mountView();
    await refresh();
    flushSync();
    expect(note()).toContain("Couldn't list the files");
    expect(note()).toContain('fatal: unable to read index');
    expect(toast.current).toBeNull();
    // The other lists of that refresh were stored all the same.
    expect(app.repo.status).not.toBeNull();
    shell.answers.list_tree = () => [f('a.txt')];
    await refresh();
    flushSync();
    expect(note()).toBeUndefined();
    expect(rowTexts()).toEqual(['a.txt']);
    // The read on opening the view fails the same way.
    app.repo.treeRead = false;
    shell.answers.list_tree = () => {
      throw { kind: 'git', message: 'fatal: not a git repository' };
    };
    await ensureTree();
    flushSync();
    expect(note()).toContain('fatal: not a git repository');
  });

  it('shows the no-match text with the filter as typed, and an empty one when only hidden ignored paths exist', async () => {
    showTree();
    mountView();
    await typeFilter('  Zz(');
    expect(note()).toBe('No files match “  Zz(”.');
    await typeFilter('');
    expect(rows()).toHaveLength(4);
    app.repo.tree = [f('a.log', 'clean', true)];
    prefs.showIgnored = false;
    flushSync();
    expect(note()).toBe('No files match “”.');
  });

  it('lists folders first, names as text, statuses with their labels, and the ignored tags', () => {
    showTree(TREE, ['src/util.ts']);
    app.explorerDirs = ['src'];
    mountView();
    expect(rowTexts()).toEqual([
      'dist ignored',
      'src 3',
      '<b>x&amp;.ts + ?',
      'app.ts + M',
      'util.ts − A',
      '.env ignored',
      'README.md',
    ]);
    expect(document.querySelector('.explorer b')).toBeNull();
    expect(row('src/app.ts').querySelector('.letter')!.getAttribute('title')).toBe('Modified');
    expect(row('src/util.ts').querySelector('.letter')!.getAttribute('title')).toBe('Added');
    expect(row('dist').title).toBe('dist — ignored by .gitignore; contents not listed');
    expect(row('.env').title).toBe('.env — ignored by .gitignore');
    expect(row('dist').querySelector('.chev')!.tagName).toBe('SPAN');
  });

  it('shows an untracked nested repository (a folder git lists whole) as an untracked folder, not an ignored one', async () => {
    // What list_tree answers for a repository inside the work tree that is not tracked.
    showTree([f('README.md'), f('vendor/inner', '?', false, true), f('vendor/x.c')]);
    app.explorerDirs = ['vendor'];
    mountView();
    expect(rowTexts()).toEqual(['vendor 1', 'inner ?', 'x.c', 'README.md']);
    const inner = row('vendor/inner');
    expect(inner.title).toBe('vendor/inner');
    expect(inner.classList.contains('ignored')).toBe(false);
    expect(inner.querySelector('.letter')!.getAttribute('title')).toBe('Untracked');
    // Its content was never listed: a leaf, which a click does not open.
    expect(inner.querySelector('.chev')!.tagName).toBe('SPAN');
    expect(inner.getAttribute('aria-expanded')).toBeNull();
    inner.click();
    await flush();
    expect(app.explorerDirs).toEqual(['vendor']);
    await typeFilter('inner');
    expect(rowTexts()).toEqual(['vendor 0', 'inner ?']);
    prefs.showIgnored = false;
    await typeFilter('');
    expect(rowTexts()).toEqual(['vendor 1', 'inner ?', 'x.c', 'README.md']);
  });

  it('hides ignored paths with the eye button and switches the layout with its button', async () => {
    showTree();
    mountView();
    const eye = document.querySelector<HTMLButtonElement>('[aria-label="Hide ignored files"]')!;
    expect(eye.title).toBe("Hide .gitignore'd files");
    eye.click();
    await flush();
    flushSync();
    expect(prefs.showIgnored).toBe(false);
    expect(rowTexts()).toEqual(['src 3', 'README.md']);
    expect(document.querySelector('[aria-label="Show ignored files"]')!.getAttribute('title')).toBe(
      "Show .gitignore'd files",
    );
    document.querySelector<HTMLButtonElement>('[aria-label="Switch to the compact layout"]')!.click();
    await flush();
    flushSync();
    expect(prefs.explorerDensity).toBe('compact');
    expect(document.querySelector('.explorer')!.classList.contains('compact')).toBe(true);
    expect(document.querySelector('[aria-label="Switch to the modern layout"]')).not.toBeNull();
  });

  it('opens every folder while filtering and brings the saved open state back when cleared', async () => {
    showTree();
    mountView();
    await typeFilter('APP');
    expect(rowTexts()).toEqual(['src 1', 'app.ts + M']);
    document.querySelector<HTMLButtonElement>('[aria-label="Clear filter"]')!.click();
    flushSync();
    expect(rowTexts()).toEqual(['dist ignored', 'src 3', '.env ignored', 'README.md']);
  });
});

describe('explorer rows act', () => {
  it('toggle folders by click (not a bulk-ignored one) and open files, and stage without opening', async () => {
    showTree();
    mountView();
    row('dist').click();
    row('src').click();
    await flush();
    flushSync();
    expect(app.explorerDirs).toEqual(['src']);
    row('src/app.ts').click();
    flushSync();
    expect(activeFile()).toBe('src/app.ts');
    // Keys on the button are the button's: the row does not open its file.
    row('src/util.ts')
      .querySelector('.stage')!
      .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    flushSync();
    expect(activeFile()).toBe('src/app.ts');
    const stages = () => shell.calls.filter((c) => c.name === 'stage_path');
    row('src/util.ts').querySelector<HTMLButtonElement>('[aria-label="Stage util.ts"]')!.click();
    await flush();
    expect(activeFile()).toBe('src/app.ts');
    expect(stages()).toEqual([{ name: 'stage_path', args: { repoPath: '/w/r1', path: 'src/util.ts', force: false } }]);
  });

  it('move the focus with the arrow keys and keep it on the same path as rows come and go', async () => {
    showTree();
    app.explorerDirs = ['src'];
    mountView();
    row('dist').focus();
    const key = (k: string) =>
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
    key('ArrowDown');
    await flush();
    expect(document.activeElement).toBe(row('src'));
    key('ArrowLeft');
    await flush();
    flushSync();
    expect(app.explorerDirs).toEqual([]);
    key('Enter');
    await flush();
    flushSync();
    expect(app.explorerDirs).toEqual(['src']);
    key('ArrowDown');
    await flush();
    expect(document.activeElement).toBe(row('src/<b>x&amp;.ts'));
  });

  it('gives the focus back to its row when the row scrolls out of view and back', async () => {
    showTree(Array.from({ length: 300 }, (_, i) => f(`f${String(i).padStart(3, '0')}.txt`)));
    mountView();
    row('f001.txt').focus();
    const scroller = document.querySelector<HTMLElement>('.explorer .tree')!;
    const scrollTo = (top: number) => {
      scroller.scrollTop = top;
      scroller.dispatchEvent(new Event('scroll'));
      flushSync();
    };
    scrollTo(5000);
    expect(document.querySelector('[data-path="f001.txt"]')).toBeNull();
    scrollTo(0);
    expect(document.activeElement?.getAttribute('data-path')).toBe('f001.txt');
  });
});

describe('the explorer context menu', () => {
  const ALWAYS = [
    'New file…',
    'New folder…',
    '—',
    'Rename…',
    'Duplicate',
    'Delete',
    '—',
    'Reveal in Finder',
    'Copy path',
  ];
  const FILE = ['Open in editor', 'Open in default app', '—', 'File history…', '—'];

  it.each([
    ['a clean file', 'README.md', [], [...FILE, ...ALWAYS]],
    ['a modified file', 'src/app.ts', [], [...FILE, 'Discard changes…', '—', 'Stage', 'Unstage', '—', ...ALWAYS]],
    [
      'an untracked file',
      'src/<b>x&amp;.ts',
      [],
      [...FILE, 'Delete (never committed)', '—', 'Stage', 'Unstage', '—', ...ALWAYS],
    ],
    ['an ignored file', '.env', [], [...FILE, 'Add to repository (override .gitignore)…', '—', ...ALWAYS]],
    ['a bulk-ignored folder', 'dist', [], ['Add to repository (override .gitignore)…', '—', ...ALWAYS]],
    ['a folder with changes', 'src', [], ['Discard changes…', '—', ...ALWAYS]],
  ])('for %s', (_name, path, _x, expected) => {
    showTree();
    app.explorerDirs = ['src'];
    mountView();
    expect(menuOf(path)).toEqual(expected);
  });

  it('offers reverting unsaved text for a file with a draft, and shows its dot', () => {
    showTree();
    mountView();
    ensureOpenFile('README.md');
    setDraft('README.md', 'changed');
    flushSync();
    expect(row('README.md').querySelector('.dot')!.getAttribute('title')).toBe('Unsaved changes');
    expect(menuOf('README.md')).toEqual([...FILE, 'Revert unsaved edits', '—', ...ALWAYS]);
    expect(row('README.md').classList.contains('active')).toBe(true);
  });

  it('copies the path with its toast and stages an ignored path only after its question', async () => {
    showTree();
    mountView();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const choose = (path: string, label: string) => {
      row(path).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      flushSync();
      [...document.querySelectorAll<HTMLButtonElement>('[role=menu] .item')]
        .find((b) => b.textContent!.trim() === label)!
        .click();
      flushSync();
    };
    choose('README.md', 'Copy path');
    await flush();
    expect(writeText).toHaveBeenCalledWith('README.md');
    expect(document.querySelector('[role=menu]')).toBeNull();
    let asked = '';
    shell.answers['dialog.message'] = (a) => ((asked = String(a.message)), 'No');
    choose('.env', 'Add to repository (override .gitignore)…');
    await flush();
    expect(asked).toContain('.env is excluded by .gitignore.');
    expect(shell.calls.some((c) => c.name === 'stage_path')).toBe(false);
  });
});
