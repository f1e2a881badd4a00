import { describe, expect, it } from 'vitest';
import type { Selected } from '../store/state.svelte';
import type { FileContent, FileVersions } from '../core/types';
import {
  fmtSize,
  followsReads,
  loadSurface,
  reloadKind,
  sameSurface,
  SurfaceLoader,
  tagText,
  type LoadRequest,
  type Surface,
  type ViewerReads,
} from './viewer';

// A whole FileContent record from the fields a case cares about.
const fc = (c: Partial<FileContent> & Pick<FileContent, 'kind' | 'ext'>): FileContent => ({
  text: null,
  data_url: null,
  mime: null,
  size: 0,
  no_final_newline: false,
  ...c,
});

// Reads that answer from fixed values and record which command ran.
function reads(
  over: Partial<{ diff: string; commit: string; versions: FileVersions; content: FileContent; fail: string }> = {},
) {
  const calls: string[] = [];
  const answer = <T>(name: string, value: T | undefined): Promise<T> => {
    calls.push(name);
    if (over.fail === name) return Promise.reject({ kind: 'git', message: `${name} broke` });
    return Promise.resolve(value as T);
  };
  const r: ViewerReads = {
    commitFileDiff: () => answer('commit_file_diff', over.commit ?? ''),
    getDiff: (_p, _f, staged) => answer(staged ? 'get_diff staged' : 'get_diff', over.diff ?? ''),
    getFileVersions: (_p, _f, mode) =>
      answer(`get_file_versions ${mode}`, over.versions ?? { old: 'a', new: 'b', binary: false }),
    getFileContent: () => answer('get_file_content', over.content ?? fc({ kind: 'text', text: 'disk', ext: 'txt' })),
  };
  return { r, calls };
}

const work = (section: 'unstaged' | 'staged' | 'untracked' | null, path = 'f.txt'): Selected => ({
  kind: 'work',
  path,
  section,
});
const commitSel: Selected = { kind: 'commit', path: 'f.txt', hash: 'abcdef1234', status: 'M' };
const req = (selected: Selected, o: Partial<LoadRequest> = {}): LoadRequest => ({
  repoPath: '/r',
  selected,
  viewerMode: 'diff',
  diffMode: 'unified',
  svgPreview: false,
  ...o,
});
const PATCH = 'diff --git a/f b/f\n@@ -1 +1 @@\n-a\n+b\n';

describe('the load table', () => {
  it.each([
    { name: 'commit file', sel: commitSel, o: {}, a: { commit: PATCH }, call: 'commit_file_diff', kind: 'unified' },
    { name: 'blank commit diff', sel: commitSel, o: {}, a: { commit: ' \n' }, call: 'commit_file_diff', kind: 'empty' },
    {
      name: 'binary commit diff',
      sel: commitSel,
      o: {},
      a: { commit: 'diff --git a/x b/x\nBinary files a/x and b/x differ\n' },
      call: 'commit_file_diff',
      kind: 'binary',
    },
    {
      name: 'text diff that mentions the words',
      sel: commitSel,
      o: {},
      a: { commit: '@@ -1 +1 @@\n-Binary files a and b differ\n+GIT binary patch here\n' },
      call: 'commit_file_diff',
      kind: 'unified',
    },
    { name: 'unstaged unified', sel: work('unstaged'), o: {}, a: { diff: PATCH }, call: 'get_diff', kind: 'diff' },
    { name: 'staged unified', sel: work('staged'), o: {}, a: { diff: PATCH }, call: 'get_diff staged', kind: 'diff' },
    { name: 'blank working diff', sel: work('unstaged'), o: {}, a: { diff: '' }, call: 'get_diff', kind: 'empty' },
    {
      name: 'staged split',
      sel: work('staged'),
      o: { diffMode: 'split' as const },
      a: {},
      call: 'get_file_versions staged',
      kind: 'split',
    },
    {
      name: 'binary split',
      sel: work('unstaged'),
      o: { diffMode: 'split' as const },
      a: { versions: { old: '', new: '', binary: true } },
      call: 'get_file_versions unstaged',
      kind: 'binary',
    },
    {
      name: 'untracked unified',
      sel: work('untracked'),
      o: {},
      a: {},
      call: 'get_file_versions untracked',
      kind: 'diff',
    },
    {
      name: 'changed file in file mode',
      sel: work('unstaged'),
      o: { viewerMode: 'file' as const },
      a: {},
      call: 'get_file_content',
      kind: 'editing',
    },
    { name: 'clean file in diff mode', sel: work(null), o: {}, a: {}, call: 'get_file_content', kind: 'editing' },
    {
      name: 'too large',
      sel: work(null),
      o: {},
      a: { content: fc({ kind: 'too_large', size: 2000001, ext: 'txt' }) },
      call: 'get_file_content',
      kind: 'too_large',
    },
    {
      name: 'binary file',
      sel: work(null),
      o: {},
      a: { content: fc({ kind: 'binary', ext: 'bin' }) },
      call: 'get_file_content',
      kind: 'binary',
    },
    { name: 'failed read', sel: work('unstaged'), o: {}, a: { fail: 'get_diff' }, call: 'get_diff', kind: 'error' },
  ])('$name: $call gives $kind', async ({ sel, o, a, call, kind }) => {
    const { r, calls } = reads(a);
    const s = await loadSurface(r, req(sel, o));
    expect([calls, s.kind]).toEqual([[call], kind]);
    if (s.kind === 'error') expect(s.message).toBe('get_diff broke');
  });

  it('a conflicted file shows its combined diff; an answer without a hunk shows as text', async () => {
    const cc = 'diff --cc c.txt\n--- a/c.txt\n+++ b/c.txt\n@@@ -1,1 -1,1 +1,5 @@@\n++<<<<<<< HEAD\n';
    expect(await loadSurface(reads({ diff: cc }).r, req(work('unstaged')))).toEqual({
      kind: 'diff',
      patch: cc,
      section: 'unstaged',
    });
    const unmerged = '* Unmerged path d.txt\n';
    expect(await loadSurface(reads({ diff: unmerged }).r, req(work('unstaged')))).toEqual({
      kind: 'unified',
      patch: unmerged,
    });
  });

  it('an untracked file is one all-added hunk in unified mode and an empty left side in split', async () => {
    const { r } = reads({ versions: { old: 'ignored', new: 'a\nb\nc\n', binary: false } });
    const unified = await loadSurface(r, req(work('untracked')));
    expect(unified).toEqual({
      kind: 'diff',
      section: 'untracked',
      patch: '@@ -0,0 +1,3 @@ untracked (new file)\n+a\n+b\n+c',
    });
    expect(await loadSurface(r, req(work('untracked'), { diffMode: 'split' }))).toEqual({
      kind: 'split',
      old: '',
      new: 'a\nb\nc\n',
    });
  });

  it('the editor shows the unsaved buffer over the disk text, and keeps the disk text apart', async () => {
    const { r } = reads({ content: fc({ kind: 'text', text: 'on disk', ext: 'md' }) });
    expect(await loadSurface(r, req(work(null), { buffer: 'unsaved' }))).toEqual({
      kind: 'editing',
      text: 'unsaved',
      disk: 'on disk',
      ext: 'md',
    });
  });

  it.each([
    { kind: 'image' as const, mime: 'image/png' },
    { kind: 'pdf' as const, mime: 'application/pdf' },
    { kind: 'video' as const, mime: 'video/mp4' },
    { kind: 'audio' as const, mime: 'audio/mpeg' },
  ])('media $kind keeps its data address and type', async ({ kind, mime }) => {
    const { r } = reads({ content: fc({ kind, data_url: `data:${mime};base64,AA==`, mime, ext: 'x' }) });
    expect(await loadSurface(r, req(work(null)))).toEqual({
      kind: 'media',
      media: kind,
      url: `data:${mime};base64,AA==`,
      mime,
      ext: 'x',
    });
  });

  it('an SVG is source text with its data address, and an image only while previewing', async () => {
    const svg: FileContent = fc({
      kind: 'text',
      text: '<svg/>',
      ext: 'svg',
      data_url: 'data:image/svg+xml;base64,PHN2Zy8+',
    });
    const { r } = reads({ content: svg });
    expect(await loadSurface(r, req(work(null), { buffer: '<svg>draft</svg>' }))).toMatchObject({
      kind: 'editing',
      text: '<svg>draft</svg>',
      svgUrl: svg.data_url,
    });
    expect(await loadSurface(r, req(work(null), { svgPreview: true }))).toEqual({
      kind: 'media',
      media: 'image',
      url: svg.data_url,
      mime: 'image/svg+xml',
      ext: 'svg',
      svgUrl: svg.data_url,
    });
  });
});

describe('stale answers', () => {
  it('a load answered after a newer one started is dropped, and so is one for a repository left', async () => {
    let releaseFirst!: (v: string) => void;
    const slow: ViewerReads = {
      ...reads().r,
      commitFileDiff: () => new Promise((res) => (releaseFirst = res)),
    };
    const loader = new SurfaceLoader();
    const first = loader.load(slow, req(commitSel));
    const second = loader.load(reads({ diff: PATCH }).r, req(work('unstaged')));
    releaseFirst(PATCH);
    expect(await first).toBeNull();
    expect((await second)?.kind).toBe('diff');

    let stillHere = true;
    const third = loader.load(reads({ diff: PATCH }).r, req(work('unstaged')), () => stillHere);
    stillHere = false;
    expect(await third).toBeNull();
    const fourth = loader.load(reads({ diff: PATCH }).r, req(work('unstaged')));
    loader.cancel();
    expect(await fourth).toBeNull();
  });
});

describe('reading again', () => {
  const diff: Surface = { kind: 'diff', patch: PATCH, section: 'unstaged' };
  const at = (reads: number, ...key: unknown[]) => ({ key: ['f.txt', 'diff', ...key], reads });

  it.each([
    ['first load', null, at(0), diff, 'load'],
    ['nothing new', at(3), at(3), diff, 'none'],
    ['a refresh, even with the status letters as they were', at(3), at(4), diff, 'reread'],
    ['a refresh over an empty or broken view', at(3), at(4), { kind: 'empty' }, 'reread'],
    ['a refresh while the first load is out', at(3), at(4), { kind: 'loading' }, 'load'],
    ['another selection', at(3, 'a'), at(3, 'b'), diff, 'load'],
    ['another selection and a refresh', at(3, 'a'), at(4, 'b'), diff, 'load'],
  ] as const)('%s: %s', (_n, before, now, shown, want) => {
    expect(reloadKind(before, now, shown as Surface)).toBe(want);
  });

  it('a working file in the editor ignores refreshes; diffs and commit files follow them', () => {
    expect(followsReads(work('unstaged'), 'file')).toBe(false);
    expect(followsReads(work(null), 'diff')).toBe(false);
    expect(followsReads(work('unstaged'), 'diff')).toBe(true);
    expect(followsReads(work('staged'), 'diff')).toBe(true);
    expect(followsReads(commitSel, 'file')).toBe(true);
  });

  it('an answer equal to the surface shown keeps it; any difference replaces it', () => {
    const other = 'diff --git a/f b/f\n@@ -1 +1 @@\n-a\n+c\n';
    const cases: [Surface, Surface, boolean][] = [
      [diff, { kind: 'diff', patch: PATCH, section: 'unstaged' }, true],
      [diff, { kind: 'diff', patch: other, section: 'unstaged' }, false],
      [diff, { kind: 'diff', patch: PATCH, section: 'staged' }, false],
      [diff, { kind: 'empty' }, false],
      [{ kind: 'empty' }, { kind: 'empty' }, true],
      [{ kind: 'split', old: 'a', new: 'b' }, { kind: 'split', old: 'a', new: 'b' }, true],
      [{ kind: 'split', old: 'a', new: 'b' }, { kind: 'split', old: 'a', new: 'B' }, false],
      [{ kind: 'unified', patch: PATCH }, { kind: 'unified', patch: PATCH }, true],
      [{ kind: 'error', message: 'x' }, { kind: 'error', message: 'y' }, false],
      [{ kind: 'loading' }, { kind: 'loading' }, false],
    ];
    expect(cases.map(([a, b]) => sameSurface(a, b))).toEqual(cases.map(([, , same]) => same));
  });
});

describe('texts', () => {
  it.each([
    [1023, '1023 B'],
    [1500, '1.5 KB'],
    [2000001, '1.9 MB'],
  ])('%i bytes is "%s"', (n, text) => expect(fmtSize(n)).toBe(text));

  it('tag: seven characters of a hash, a section, or "file"', () => {
    expect([tagText(commitSel), tagText(work('staged')), tagText(work(null))]).toEqual(['abcdef1', 'staged', 'file']);
  });
});
