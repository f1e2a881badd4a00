// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { app, openInEditor, selectCommitFile, selectFile, switchRepo } from '../../store.svelte';
import { repo, resetPageForTests } from '../../testing/testing';
import EditorTabs from './EditorTabs.svelte';

let view: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  resetPageForTests();
  app.repos = [repo('a')];
  switchRepo('a');
  vi.stubGlobal('CSS', { escape: (s: string) => s });
  Element.prototype.scrollIntoView ??= () => {};
});
afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

const marked = () =>
  [...document.querySelectorAll<HTMLElement>('[role=tab][aria-selected="true"]')].map((t) => t.dataset.path);

describe('the tab strip', () => {
  it('marks the tab of the file the centre shows, whichever list chose it', () => {
    openInEditor('a.ts');
    openInEditor('b.ts');
    view = mount(EditorTabs, { target: document.body });
    flushSync();
    expect(marked()).toEqual(['b.ts']);
    const steps: [string, () => void, string[]][] = [
      ['a changed file with a tab', () => selectFile('a.ts', 'unstaged'), ['a.ts']],
      ["a commit's file of a tab's path", () => selectCommitFile('b.ts', 'c1', 'M'), []],
      ['a changed file without a tab', () => selectFile('c.ts', 'unstaged'), []],
      ["a commit's file", () => selectCommitFile('a.ts', 'c1', 'M'), []],
      ['back to a changed file', () => selectFile('b.ts', 'staged'), ['b.ts']],
      ['a tab clicked', () => document.querySelector<HTMLElement>('[data-path="a.ts"]')!.click(), ['a.ts']],
    ];
    for (const [what, step, want] of steps) {
      step();
      flushSync();
      expect(marked(), what).toEqual(want);
    }
  });
});
