// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import {
  activeFile,
  app,
  resetEditorForTests,
  resetSearchForTests,
  resetStateForTests,
  search,
  switchRepo,
} from '../../store.svelte';
import { installFakeShell, removeFakeShell, repo, type FakeShell } from '../../testing/testing';
import type { GrepResult } from '../../core/types';
import SearchPanel from './SearchPanel.svelte';

let shell: FakeShell;
let mounted: ReturnType<typeof mount> | null = null;
// The answer each repository gives, by its path.
let answers: Record<string, GrepResult | { fail: string }>;

beforeEach(() => {
  resetStateForTests();
  resetSearchForTests();
  resetEditorForTests();
  shell = installFakeShell();
  answers = {};
  shell.answers.grep_repo = async (args) => {
    const a = answers[args.repoPath as string];
    if (a && 'fail' in a) throw { kind: 'parse', message: a.fail };
    return a ?? { hits: [], truncated: false, files: 0 };
  };
  app.repos = [repo('a'), repo('b')];
  switchRepo('a');
});
afterEach(() => {
  if (mounted) unmount(mounted);
  mounted = null;
  removeFakeShell();
  vi.useRealTimers();
  document.body.replaceChildren();
});

const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const grepQueries = () => shell.calls.filter((c) => c.name === 'grep_repo').map((c) => [c.args.repoPath, c.args.query]);
const result = (hits: [string, number, string][], truncated = false): GrepResult => ({
  hits: hits.map(([path, line, text]) => ({ path, line, text })),
  truncated,
  files: new Set(hits.map((h) => h[0])).size,
});

function show() {
  mounted = mount(SearchPanel, { target: document.body });
  flushSync();
  const input = document.querySelector<HTMLInputElement>('input[placeholder="Search in project…"]')!;
  return {
    input,
    body: () => document.body.textContent ?? '',
    rows: () =>
      [...document.querySelectorAll<HTMLElement>('.vspace > .row')].map((r) =>
        r.classList.contains('head')
          ? `# ${r.querySelector('.name')?.textContent} ${r.querySelector('.count')?.textContent}`
          : `${r.querySelector('.line')?.textContent}:${r.querySelector('.text')?.textContent}`,
      ),
    async enter(text: string) {
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      await settle();
    },
  };
}

describe('the search panel', () => {
  it('shows the hits grouped by file with the count; a click opens the hit at its line', async () => {
    answers['/w/a'] = result([
      ['src/a.ts', 3, 'const foo = 1;'],
      ['src/a.ts', 9, 'foo()'],
      ['b.md', 1, 'no foo here'],
    ]);
    const p = show();
    expect(document.activeElement).toBe(p.input);
    expect(p.body()).toContain('Search every tracked and untracked file in this repository.');
    await p.enter('foo');
    expect(document.querySelector('.summary')?.textContent?.trim()).toBe('3 in 2 files');
    expect(p.rows()).toEqual(['# a.ts 2', '3:const foo = 1;', '9:foo()', '# b.md 1', '1:no foo here']);
    expect([...document.querySelectorAll('mark')].map((m) => m.textContent)).toEqual(['foo', 'foo', 'foo']);
    document.querySelector<HTMLElement>('.vspace > .row.head')!.click();
    flushSync();
    expect(p.rows()).toEqual(['# a.ts 2', '# b.md 1', '1:no foo here']);
    document.querySelector<HTMLElement>('[title="b.md:1"]')!.click();
    expect(activeFile()).toBe('b.md');
    expect(app.repo.centerView).toBe('file');
  });

  it('hit texts and paths are text, never markup', async () => {
    answers['/w/a'] = result([['<img src=x onerror=alert(1)>.html', 1, '<b onclick=x>bold</b> <script>1</script>']]);
    const p = show();
    await p.enter('b');
    expect(document.querySelector('img, b[onclick], script')).toBeNull();
    expect(p.body()).toContain('<b onclick=x>bold</b> <script>1</script>');
    expect(p.body()).toContain('<img src=x onerror=alert(1)>.html');
  });

  it('no matches, an error with its line breaks, and the truncation note', async () => {
    const p = show();
    await p.enter(' foo ');
    expect(p.body()).toContain('No matches for “ foo ”.');
    answers['/w/a'] = { fail: 'fatal: bad\nregex' };
    await p.enter('(');
    expect(document.querySelector('.error')?.textContent).toBe('fatal: bad\nregex');
    answers['/w/a'] = result([['a', 1, 'x']], true);
    await p.enter('x');
    expect(p.body()).toContain('Showing the first 1 matches — narrow the search to see the rest.');
  });

  it('searches after a pause in typing; clearing cancels the pending search and empties the panel', async () => {
    vi.useFakeTimers();
    answers['/w/a'] = result([['a.ts', 1, 'abc']]);
    const p = show();
    p.input.value = 'ab';
    p.input.dispatchEvent(new Event('input', { bubbles: true }));
    vi.advanceTimersByTime(219);
    expect(grepQueries()).toEqual([]);
    p.input.value = 'abc';
    p.input.dispatchEvent(new Event('input', { bubbles: true }));
    vi.advanceTimersByTime(220);
    await vi.runAllTimersAsync();
    flushSync();
    expect(grepQueries()).toEqual([['/w/a', 'abc']]);
    expect(p.rows()).toHaveLength(2);
    p.input.value = 'abcd';
    p.input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    document.querySelector<HTMLElement>('[aria-label="Clear search"]')!.click();
    await vi.runAllTimersAsync();
    flushSync();
    expect(grepQueries()).toEqual([['/w/a', 'abc']]);
    expect([p.input.value, search.query, app.repo.search.result]).toEqual(['', '', null]);
    expect(p.body()).toContain('Search every tracked and untracked file in this repository.');
  });

  it('an option toggle searches again at once', async () => {
    const p = show();
    await p.enter('foo');
    const whole = document.querySelector<HTMLButtonElement>('[title="Whole word"]')!;
    expect(whole.getAttribute('aria-pressed')).toBe('false');
    whole.click();
    await settle();
    expect(whole.getAttribute('aria-pressed')).toBe('true');
    expect(shell.calls.filter((c) => c.name === 'grep_repo').map((c) => c.args.wholeWord)).toEqual([false, true]);
  });

  it('after a switch of repository the shown query is searched again there', async () => {
    answers['/w/a'] = result([['in-a.ts', 1, 'foo']]);
    answers['/w/b'] = result([['in-b.ts', 1, 'foo']]);
    const p = show();
    await p.enter('foo');
    switchRepo('b');
    await settle();
    expect(grepQueries()).toEqual([
      ['/w/a', 'foo'],
      ['/w/b', 'foo'],
    ]);
    expect(p.rows()[0]).toBe('# in-b.ts 1');
  });
});
