// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { app } from '../../store.svelte';
import { installFakeShell, removeFakeShell, repo, resetPageForTests, stubLayout } from '../../testing/testing';
import { bodyText, viewHost } from '../../testing/testing-views';
import type { Commit, CommitFile, DiffFile } from '../../core/types';
import CompareView from './CompareView.svelte';
import CommitDetail from './CommitDetail.svelte';

const views = viewHost();
const show = views.show;
// The rows' height in the compare view (a file's head takes two) and the
// commit detail's.
const LINE = 19;
const FILE_ROW = 28;

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  // Every view is 600 px high; nothing else is laid out.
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

/** A file whose one hunk holds `lines` lines, added, removed and unchanged in turn. */
function diffFile(path: string, lines: number): DiffFile {
  const body = Array.from({ length: lines }, (_, k) => ` +-`[k % 3] + `${path} line ${k}`);
  const patch = [`diff --git a/${path} b/${path}`, 'index 1..2 100644', `--- a/${path}`, `+++ b/${path}`]
    .concat([`@@ -1,${lines} +1,${lines} @@`, ...body])
    .join('\n');
  const additions = body.filter((l) => l[0] === '+').length;
  return { path, additions, deletions: body.filter((l) => l[0] === '-').length, patch: patch + '\n' };
}

function scrollTo(el: HTMLElement, top: number) {
  el.scrollTop = top;
  el.dispatchEvent(new Event('scroll'));
  flushSync();
}

describe('the compare view', () => {
  const lines = () => [...document.querySelectorAll<HTMLElement>('.compare .line')];
  const scroller = () => document.querySelector<HTMLElement>('.compare .scroll')!;
  const pin = () => document.querySelector<HTMLElement>('.compare .fhead.pin');

  it('holds only the rows in view of a comparison of 300 files and 30,000 lines', () => {
    const files = Array.from({ length: 300 }, (_, i) => diffFile(`src/f${i}.ts`, 100));
    app.repo.history.compare = { base: 'main', target: 'topic', files };
    show(CompareView);
    const text = bodyText();
    expect(text).toContain('Compare');
    expect(text).toContain('main current topic');
    expect(text).toContain('+9900 −9900 · 300 files changed');
    expect(text).toContain('changes topic adds since it diverged from main');
    // The first file's head and lines, and no more than a screen and its margin.
    expect(document.querySelector('.compare .fhead .path')?.textContent).toBe('src/f0.ts');
    expect(lines().length).toBeGreaterThan(20);
    expect(lines().length).toBeLessThan(60);
    expect(lines()[0].textContent).toBe('@@ -1,100 +1,100 @@');
    expect(lines()[1].textContent).toBe(' src/f0.ts line 0');
    // Nothing stands above the rows here: the first head is at the top, pinned in its place.
    expect(pin()?.textContent).toContain('src/f0.ts');
    expect(pin()!.style.transform).toBe('');

    // Far down: the rows there, the head of the file they belong to pinned above them.
    const row = 150 * 104 + 3 + 39;
    scrollTo(scroller(), row * LINE);
    expect(lines().length).toBeLessThan(70);
    expect(lines().some((l) => l.textContent === ' src/f150.ts line 39')).toBe(true);
    expect(pin()?.textContent).toContain('src/f150.ts');
    expect(pin()?.textContent).toContain('+33');
    expect(pin()!.style.transform).toBe('');
  });

  it('pushes the pinned head up as the next file head arrives', () => {
    app.repo.history.compare = { base: 'main', target: 'topic', files: [diffFile('a.ts', 10), diffFile('b.ts', 10)] };
    show(CompareView);
    // a.ts: its head (2 rows) and 12 lines; b.ts's head starts at row 14.
    scrollTo(scroller(), 3 * LINE);
    expect(pin()?.textContent).toContain('a.ts');
    expect(pin()!.style.transform).toBe('');
    scrollTo(scroller(), 13 * LINE);
    expect(pin()?.textContent).toContain('a.ts');
    expect(pin()!.style.transform).toBe(`translateY(-${LINE}px)`);
    scrollTo(scroller(), 14 * LINE + 5);
    expect(pin()?.textContent).toContain('b.ts');
    expect(pin()!.style.transform).toBe('');
  });

  it('styles each line by its kind and leaves out the header lines', () => {
    const patch =
      'diff --git a/n b/n\nnew file mode 100644\nindex 0000000..1111111\n--- /dev/null\n+++ b/n\n@@ -0,0 +1,2 @@\n+one\n-- gone\n';
    app.repo.history.compare = {
      base: 'main',
      target: 'topic',
      files: [{ path: 'n', additions: 1, deletions: 1, patch }],
    };
    show(CompareView);
    const kind = (l: HTMLElement) => ['hunk', 'meta', 'add', 'del', 'plain'].filter((k) => l.classList.contains(k));
    expect(lines().map((l) => [...kind(l), l.textContent])).toEqual([
      ['meta', 'new file mode 100644'],
      ['hunk', '@@ -0,0 +1,2 @@'],
      ['add', '+one'],
      ['del', '-- gone'],
      ['plain', ' '],
    ]);
  });

  it('says when the target adds nothing, and Back closes it', () => {
    app.repo.centerView = 'compare';
    app.repo.history.compare = { base: 'main', target: 'v1.0', files: [] };
    show(CompareView);
    expect(bodyText()).toContain('No differences — v1.0 introduces nothing over main.');
    expect(bodyText()).toContain('+0 −0 · 0 files changed');
    expect(lines()).toHaveLength(0);
    document.querySelector<HTMLButtonElement>('.compare .back')!.click();
    flushSync();
    expect(app.repo.centerView).toBe('graph');
    expect(app.repo.history.compare).toBeNull();
  });
});

describe('the commit detail', () => {
  const commit: Commit = {
    hash: 'c'.repeat(40),
    short: 'ccccccc',
    parents: ['p'.repeat(40)],
    author_name: 'Ann Example',
    author_email: 'ann@example.com',
    author_time: 1_700_000_000,
    subject: 'Touch every file',
    body: '',
    refs: [],
  };
  const rows = () => [...document.querySelectorAll<HTMLElement>('.detail .file')];

  it('holds only the rows in view of a commit of 10,000 files, and picks the one clicked', () => {
    const files: CommitFile[] = Array.from({ length: 10_000 }, (_, i) => ({
      path: `pkg/m${i}/file${i}.go`,
      status: i % 2 ? 'M' : 'A',
      orig_path: null,
    }));
    files[9_999] = { path: 'pkg/last/new.go', status: 'R', orig_path: 'pkg/last/old.go' };
    app.repo.history.selectedCommit = commit;
    app.repo.history.commitFiles = files;
    show(CommitDetail);
    expect(bodyText()).toContain('10000 changed files');
    expect(rows().length).toBeGreaterThan(20);
    expect(rows().length).toBeLessThan(60);
    expect(rows()[0].title).toBe('pkg/m0/file0.go');

    const list = document.querySelector<HTMLElement>('.detail .files')!;
    scrollTo(list, 10_000 * FILE_ROW - 600);
    expect(rows().length).toBeLessThan(60);
    const last = rows().at(-1)!;
    expect(last.querySelector('.fname')!.textContent!.replace(/\s+/g, ' ').trim()).toBe('old.go → pkg/last/new.go');
    expect(last.querySelector('.status')!.getAttribute('title')).toBe('renamed');
    last.click();
    flushSync();
    expect(app.repo.selected).toEqual({ kind: 'commit', path: 'pkg/last/new.go', hash: commit.hash, status: 'R' });
    expect(app.repo.centerView).toBe('file');
    expect(
      rows()
        .filter((r) => r.classList.contains('sel'))
        .map((r) => r.title),
    ).toEqual(['pkg/last/new.go']);
  });

  it('says when the commit changed no files', () => {
    app.repo.history.selectedCommit = commit;
    app.repo.history.commitFiles = [];
    show(CommitDetail);
    expect(bodyText()).toContain('0 changed files');
    expect(bodyText()).toContain('No file changes (merge commit or empty).');
  });
});
