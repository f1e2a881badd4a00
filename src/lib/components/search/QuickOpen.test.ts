// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import {
  activeFile,
  app,
  openQuickOpen,
  resetEditorForTests,
  resetStateForTests,
  switchRepo,
} from '../../store.svelte';
import { matchShortcut } from '../../kit/shortcuts';
import { repo } from '../../testing/testing';
import type { TreeFile } from '../../core/types';
import QuickOpen from './QuickOpen.svelte';

const file = (path: string) => ({ path, status: ' ', is_dir: false }) as unknown as TreeFile;
let mounted: ReturnType<typeof mount> | null = null;
// What the window's shortcut listener saw of each key.
let seen: (string | null)[] = [];
const onWindowKey = (e: KeyboardEvent) => seen.push(matchShortcut(e));

beforeEach(() => {
  resetStateForTests();
  resetEditorForTests();
  app.repos = [repo('a')];
  switchRepo('a');
  seen = [];
  window.addEventListener('keydown', onWindowKey);
});
afterEach(() => {
  if (mounted) unmount(mounted);
  mounted = null;
  window.removeEventListener('keydown', onWindowKey);
  document.body.replaceChildren();
});

function show(paths: string[] | null) {
  if (paths) {
    app.repo.tree = paths.map(file);
    app.repo.treeRead = true;
  }
  openQuickOpen();
  mounted = mount(QuickOpen, { target: document.body });
  flushSync();
  const input = document.querySelector<HTMLInputElement>('[role=dialog][aria-label="Go to file"] input')!;
  return {
    input,
    rows: () => [...document.querySelectorAll<HTMLElement>('.row')].map((r) => r.title),
    highlighted: () => document.querySelector<HTMLElement>('.row.on')?.title ?? null,
    count: () => document.querySelector('.count')?.textContent,
    type(text: string) {
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      flushSync();
    },
    key(key: string, mods: KeyboardEventInit = {}) {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
      input.dispatchEvent(e);
      flushSync();
      return e;
    },
  };
}

describe('quick open', () => {
  it('lists the best matches with the count, and Enter opens the highlighted file', () => {
    const p = show(['src/a.ts', 'ab.txt', 'a/b.txt', 'zz.md']);
    expect(p.rows()).toEqual(['a/b.txt', 'ab.txt', 'src/a.ts', 'zz.md']);
    expect(p.count()).toBe('4 of 4');
    p.type('a b');
    expect(p.rows()).toEqual(['ab.txt', 'a/b.txt']);
    expect(p.highlighted()).toBe('ab.txt');
    p.key('ArrowDown');
    p.key('Enter');
    expect(app.quickOpen).toBe(false);
    expect(activeFile()).toBe('a/b.txt');
  });

  it('Ctrl+P inside the palette moves up and stays open; the window shortcut never sees it', () => {
    const p = show(['a.ts', 'b.ts', 'c.ts']);
    p.key('ArrowDown');
    p.key('n', { ctrlKey: true });
    expect(p.highlighted()).toBe('c.ts');
    p.key('ArrowDown'); // stops at the last row
    expect(p.highlighted()).toBe('c.ts');
    const e = p.key('p', { ctrlKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(p.highlighted()).toBe('b.ts');
    p.key('ArrowUp');
    p.key('ArrowUp'); // stops at the first row
    expect(p.highlighted()).toBe('a.ts');
    expect(app.quickOpen).toBe(true);
    expect(seen).toEqual([null, null, null, null, null, null]);
  });

  it('Escape closes, as the "esc" key cap at the end of the field says, and so does the backdrop, its "Close" button', () => {
    const p = show(['a.ts']);
    const field = p.input.parentElement!;
    expect([...field.children].map((e) => e.tagName.toLowerCase() + ':' + e.textContent!.trim()).slice(1)).toEqual([
      'input:',
      'kbd:esc',
    ]);
    const closes = [...document.querySelectorAll<HTMLButtonElement>('button[aria-label="Close"]')];
    expect(closes).toHaveLength(1);
    // The backdrop is beside the panel, not around it, and covers the window.
    expect(closes[0].contains(document.querySelector('[role=dialog]'))).toBe(false);
    closes[0].click();
    flushSync();
    expect(app.quickOpen).toBe(false);
    openQuickOpen();
    p.key('Escape');
    expect(app.quickOpen).toBe(false);
  });

  it('the highlight stays on the list when the tree shrinks under it', () => {
    const p = show(['a.ts', 'b.ts', 'c.ts', 'd.ts']);
    p.key('ArrowDown');
    p.key('ArrowDown');
    p.key('ArrowDown');
    expect(p.highlighted()).toBe('d.ts');
    app.repo.tree = [file('a.ts'), file('b.ts')];
    flushSync();
    expect(p.highlighted()).toBe('b.ts');
    p.key('ArrowUp');
    expect(p.highlighted()).toBe('a.ts');
    p.key('Enter');
    expect(activeFile()).toBe('a.ts');
  });

  it('shows "60+" at the limit, and a clear line when nothing matches', () => {
    const p = show(Array.from({ length: 60 }, (_, i) => `f${i}.ts`));
    expect(p.count()).toBe('60+ of 60');
    p.type('zq');
    expect(p.rows()).toEqual([]);
    expect(document.body.textContent).toContain('No files match “zq”.');
    expect(p.count()).toBe('0 of 60');
    p.key('Enter');
    expect(app.quickOpen).toBe(true);
  });

  it('says it is loading while the tree is not read', () => {
    show(null);
    expect(document.body.textContent).toContain('Loading files…');
    app.repo.tree = [file('late.ts')];
    app.repo.treeRead = true;
    flushSync();
    expect(document.querySelector<HTMLElement>('.row')?.title).toBe('late.ts');
  });

  it('paths are text, never markup', () => {
    const p = show(['<img src=x onerror=alert(1)>.ts']);
    expect(document.querySelector('img')).toBeNull();
    expect(p.rows()).toEqual(['<img src=x onerror=alert(1)>.ts']);
  });

  it('does not open without a repository', () => {
    switchRepo(null);
    openQuickOpen();
    expect(app.quickOpen).toBe(false);
  });
});
