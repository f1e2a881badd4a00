import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildPatch, canPickLines, isConflictMarker, parsePatch, readDiff, type Hunk } from './patch';
import { gitSandbox, readTestData } from '../testing/data/git.mjs';

const data = readTestData;
const marks = (h: Hunk) => h.lines.map((l) => `${l.kind}:${l.text}:${l.oldNo ?? '-'}:${l.newNo ?? '-'}`);

describe('parsePatch on captured git diff output', () => {
  const files = parsePatch(data('worktree.diff'));

  it('reads every file in text order, each with its own header and hunks', () => {
    expect(files.map((f) => [f.path, f.binary, f.hunks.length])).toEqual([
      ['blob.bin', true, 0],
      ['crlf.txt', false, 1],
      ['my dir/my file.txt', false, 1],
      ['nums.txt', false, 1],
      ['single.txt', false, 1],
      ['tail.txt', false, 1],
    ]);
    // The next "diff --git" line closed the previous hunk: nothing leaked into it.
    const nums = files[3];
    expect(nums.header[0]).toBe('diff --git a/nums.txt b/nums.txt');
    expect(nums.header.slice(2)).toEqual(['--- a/nums.txt', '+++ b/nums.txt']);
    expect(nums.hunks[0].lines.at(-1)?.text).toBe('12');
    expect(nums.hunks[0].changes).toBe(4);
  });

  it('keeps the carriage return at the end of its line', () => {
    expect(marks(files[1].hunks[0])).toEqual(['ctx:x\r:1:1', 'del:y\r:2:-', 'add:Y\r:-:2']);
  });

  it('reads headers without counts and numbers the lines from their starts', () => {
    const single = files[4].hunks[0];
    expect([single.oldStart, single.newStart, single.section]).toEqual([1, 1, '']);
    expect(marks(single)).toEqual(['del:one:1:-', 'add:uno:-:1', 'add:dos:-:2']);
  });

  it('reads "\\ No newline" markers without numbers, in place', () => {
    expect(marks(files[5].hunks[0])).toEqual([
      'ctx:a:1:1',
      'del:b:2:-',
      'nonewline: No newline at end of file:-:-',
      'add:b:-:2',
      'add:c:-:3',
      'nonewline: No newline at end of file:-:-',
    ]);
    expect(files[5].hunks[0].lines.map((l) => l.i)).toEqual([0, 1, 2, 3, 4, 5]);
  });

  it('marks created and deleted files as whole-hunk only', () => {
    const staged = parsePatch(data('staged.diff'));
    expect(staged.map((f) => [f.path, f.wholeOnly, canPickLines(f), f.hunks.map((h) => h.index)])).toEqual([
      ['new.txt', 'new', false, [0]],
      ['nums.txt', null, true, [0, 1]],
      ['single.txt', 'deleted', false, [0]],
    ]);
    expect(staged[1].hunks[1]).toMatchObject({ oldStart: 9, newStart: 9, changes: 2 });
    expect(canPickLines(files[0])).toBe(false); // binary
  });

  it.each([
    ['blank text', '  \n\n', []],
    [
      'a bare hunk (untracked file view) reads as one file',
      '@@ -0,0 +1,2 @@\n+x\n+y\n',
      [['', 1, ['add:x:-:1', 'add:y:-:2']]],
    ],
    [
      'counts missing on both sides',
      '@@ -5 +5,2 @@ fn main\n-a\n+b\n+c\n',
      [['', 1, ['del:a:5:-', 'add:b:-:5', 'add:c:-:6']]],
    ],
    ['a combined diff header opens no hunk', 'diff --cc f\n@@@ -1,2 -1,2 +1,3 @@@\n++x\n', []],
    [
      'a path with blanks',
      'diff --git a/my file b/my file\n@@ -1 +1 @@\n-a\n+b\n',
      [['my file', 1, ['del:a:1:-', 'add:b:-:1']]],
    ],
    ['another header form has no path', 'diff --git x y\n@@ -1 +1 @@\n-a\n', [['', 1, ['del:a:1:-']]]],
    [
      'an odd line ends the hunk and is dropped',
      '@@ -1,3 +1,3 @@\n a\n-b\n+c\n?odd\n d\n',
      [['', 1, ['ctx:a:1:1', 'del:b:2:-', 'add:c:-:2']]],
    ],
  ])('%s', (_name, text, want) => {
    const got = parsePatch(text as string).map((f) => [f.path, f.hunks.length, marks(f.hunks[0])]);
    expect(got).toEqual(want);
  });

  it("counts each hunk's lines and changes before reading them, the same as reading gives", () => {
    const text = ['worktree.diff', 'staged.diff'].map(data).join('');
    const gapped = '@@ -1,3 +1,3 @@\n a\n\n-b\n+B\n\n\\ No newline at end of file\n\nend\n';
    for (const f of [...parsePatch(text), ...parsePatch(gapped)])
      for (const h of f.hunks) {
        const [size, changes] = [h.size, h.changes];
        expect([size, changes]).toEqual([
          h.lines.length,
          h.lines.filter((l) => l.kind === 'add' || l.kind === 'del').length,
        ]);
      }
    const [g] = parsePatch(gapped);
    expect(marks(g.hunks[0])).toEqual([
      'ctx:a:1:1',
      'del:b:2:-',
      'add:B:-:2',
      'nonewline: No newline at end of file:-:-',
    ]);
  });

  it('keeps the section text after "@@" exactly', () => {
    const [f] = parsePatch('@@ -1,2 +1,2 @@  int main()\n-a\n+b\n');
    expect(f.hunks[0].section).toBe('  int main()');
  });

  it('lines after an odd line join the header until the next hunk', () => {
    const [f] = parsePatch('diff --git a/f b/f\n@@ -1 +1 @@\n-a\nodd\nmore\n@@ -9 +9 @@\n-x\n+y\n');
    expect(f.header).toEqual(['diff --git a/f b/f', 'more']);
    expect(f.hunks.map((h) => h.index)).toEqual([0, 1]);
  });
});

// Picks name changed lines by their marker and text, as in '+c' or '-b'.
function pick(h: Hunk, names: string[] | null): Set<number> | null {
  if (!names) return null;
  const set = new Set<number>();
  for (const n of names) {
    const kind = n[0] === '+' ? 'add' : 'del';
    const line = h.lines.find((l) => l.kind === kind && l.text === n.slice(1));
    if (!line) throw new Error(`no line ${n}`);
    set.add(line.i);
  }
  return set;
}

function body(patch: string | null): string[] {
  if (patch === null) return [];
  const lines = patch.split('\n');
  const at = lines.findIndex((l) => l.startsWith('@@'));
  return lines.slice(at, -1);
}

describe('buildPatch', () => {
  const [file] = parsePatch('diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@ ctx\n a\n-b\n+c\n d\n');
  const hunk = file.hunks[0];

  it.each([
    ['+c forward', ['+c'], false, ['@@ -1,3 +1,4 @@ ctx', ' a', ' b', '+c', ' d']],
    ['+c reverse', ['+c'], true, ['@@ -1,2 +1,3 @@ ctx', ' a', '+c', ' d']],
    ['-b forward', ['-b'], false, ['@@ -1,3 +1,2 @@ ctx', ' a', '-b', ' d']],
    ['-b reverse', ['-b'], true, ['@@ -1,4 +1,3 @@ ctx', ' a', '-b', ' c', ' d']],
    ['whole forward', null, false, ['@@ -1,3 +1,3 @@ ctx', ' a', '-b', '+c', ' d']],
    ['whole reverse', null, true, ['@@ -1,3 +1,3 @@ ctx', ' a', '-b', '+c', ' d']],
  ])('%s', (_n, names, reverse, want) => {
    const patch = buildPatch(file, hunk, pick(hunk, names as string[] | null), reverse as boolean);
    expect(patch?.startsWith('diff --git a/f b/f\n--- a/f\n+++ b/f\n@@')).toBe(true);
    expect(body(patch)).toEqual(want);
  });

  it('answers null when no changed line is picked', () => {
    expect(buildPatch(file, hunk, new Set(), false)).toBeNull();
    expect(buildPatch(file, hunk, new Set([0, 3]), true)).toBeNull(); // context positions only
  });

  it('writes its own file header for a headerless patch', () => {
    const [bare] = parsePatch('@@ -1 +1 @@\n-a\n+b\n');
    bare.path = 'dir/x.txt';
    expect(buildPatch(bare, bare.hunks[0], null, false)).toBe(
      'diff --git a/dir/x.txt b/dir/x.txt\n--- a/dir/x.txt\n+++ b/dir/x.txt\n@@ -1,1 +1,1 @@\n-a\n+b\n',
    );
  });
});

// Real git in a throwaway repository: the index after `git apply --cached`
// (the way the core applies: --recount, patch from a file) is what counts.
describe('buildPatch against git apply', () => {
  let sandbox: ReturnType<typeof gitSandbox>;
  beforeAll(() => {
    sandbox = gitSandbox();
  });
  afterAll(() => sandbox.cleanup());

  function repo(old: string, work: string) {
    const r = sandbox.repo();
    r.write('f', old);
    r.git('add', 'f');
    r.git('commit', '-qm', 'old');
    r.write('f', work);
    const [file] = parsePatch(r.git('-c', 'diff.noprefix=false', 'diff', '--no-color', '--no-ext-diff'));
    const index = () => r.git('cat-file', 'blob', ':f');
    // As the core applies: --recount, the patch from a file.
    const apply = (patch: string, ...flags: string[]) => r.tryGit('apply', '--recount', ...flags, '--', r.temp(patch));
    return { ...r, file, index, apply };
  }

  type Row = [
    name: string,
    old: string,
    work: string,
    picks: string[] | null,
    forward: string | null,
    reverse: string | null,
  ];
  // forward: the index after staging the picks onto HEAD; reverse: the index
  // after unstaging them from a fully staged file. null: git must refuse and
  // the index stays as it was.
  const rows: Row[] = [
    ['lines: +c', 'a\nb\nd\n', 'a\nc\nd\n', ['+c'], 'a\nb\nc\nd\n', 'a\nd\n'],
    ['lines: -b', 'a\nb\nd\n', 'a\nc\nd\n', ['-b'], 'a\nd\n', 'a\nb\nc\nd\n'],
    ['lines: whole hunk', 'a\nb\nd\n', 'a\nc\nd\n', null, 'a\nc\nd\n', 'a\nb\nd\n'],
    ['lines: two of four', '1\nx\ny\n2\n', '1\nX\nY\n2\n', ['-x', '+Y'], '1\ny\nY\n2\n', '1\nx\nX\n2\n'],
    ['marker old side: +c', 'a\nb', 'a\nb\nc\n', ['+c'], 'a\nb\nc\n', 'a\nb\n'],
    ['marker old side: -b +b', 'a\nb', 'a\nb\nc\n', ['-b', '+b'], 'a\nb\n', 'a\nb\nc\n'],
    ['marker old side: whole', 'a\nb', 'a\nb\nc\n', null, 'a\nb\nc\n', 'a\nb'],
    ['marker new side: +c', 'a\nb\n', 'a\nb\nc', ['+c'], 'a\nb\nc', 'a\nb\n'],
    ['marker both sides, line added: +c', 'a\nb', 'a\nb\nc', ['+c'], 'a\nb\nc', 'a\nb\n'],
    ['marker both sides: -b', 'a\nb', 'a\nc', ['-b'], 'a\n', 'a\nb\nc'],
    ['marker both sides: +c only', 'a\nb', 'a\nc', ['+c'], 'a\nb\nc', 'a\n'],
    ['marker both sides, changed line: +Y', 'x\ny', 'x\nY', ['+Y'], 'x\ny\nY', 'x\n'],
    ['marker old side, line kept: +d', 'a\nb', 'a\nc\nd\n', ['+d'], 'a\nb\nd\n', 'a\nc\n'],
    ['marker both sides: whole', 'a\nb', 'a\nc', null, 'a\nc', 'a\nb'],
    ['marker on context', 'x\na\nz', 'y\na\nz', ['+y'], 'x\ny\na\nz', 'a\nz'],
  ];

  it.each(rows)('%s', (_name, old, work, names, forward, reverse) => {
    const r = repo(old, work);
    const hunk = r.file.hunks[0];
    const sel = pick(hunk, names);

    const fwd = buildPatch(r.file, hunk, sel, false)!;
    expect(r.apply(fwd, '--cached')).toBe(forward !== null);
    expect(r.index()).toBe(forward ?? old);

    r.git('add', 'f');
    const rev = buildPatch(r.file, hunk, sel, true)!;
    expect(r.apply(rev, '--cached', '--reverse')).toBe(reverse !== null);
    expect(r.index()).toBe(reverse ?? work);
  });

  it('an unpicked last line without a newline becomes a newline change, as git writes it', () => {
    // HEAD "x\ny" and the work tree "x\nY", both without a final newline:
    // staging "+Y" alone keeps "y", which now needs its line break.
    const r = repo('x\ny', 'x\nY');
    const hunk = r.file.hunks[0];
    const patch = buildPatch(r.file, hunk, pick(hunk, ['+Y']), false)!;
    const marker = '\\ No newline at end of file';
    expect(body(patch)).toEqual(['@@ -1,2 +1,3 @@', ' x', '-y', marker, '+y', '+Y', marker]);
    expect(r.apply(patch, '--cached')).toBe(true);
    expect(r.index()).toBe('x\ny\nY');
  });

  // Every set of picks of small files, against what picking means: the
  // picked changes go, the unpicked ones stay as the target had them, and a
  // line keeps its own line end unless another line follows it.
  type Pair = [name: string, old: string, work: string];
  const pairs: Pair[] = [
    ['both ends without a newline', 'x\ny', 'x\nY'],
    ['old end without a newline, lines added', 'a\nb', 'a\nb\nc\nd\n'],
    ['new end without a newline', 'a\nb\n', 'a\nB\nc'],
    ['both without, two changes', 'p\nq\nr', 'P\nq\nR\ns'],
    ['newline change only', 'a\nb', 'a\nb\n'],
    ['plain, two blocks', '1\n2\n3\n4\n', '1\nTWO\n3\nFOUR\nfive\n'],
    ['carriage returns', 'a\r\nb\r\n', 'a\r\nB\r\nc'],
  ];

  function expected(hunk: Hunk, sel: ReadonlySet<number>, reverse: boolean): string {
    const kept: { text: string; noEol: boolean }[] = [];
    let last = -1;
    for (const l of hunk.lines) {
      if (l.kind === 'nonewline') {
        if (kept.length && last === l.i - 1) kept[kept.length - 1].noEol = true;
        continue;
      }
      const picked = sel.has(l.i);
      // Forward onto the old side; reverse back from the new side.
      const keep = l.kind === 'ctx' || (l.kind === 'add' ? picked !== reverse : picked === reverse);
      if (keep) {
        kept.push({ text: l.text, noEol: false });
        last = l.i;
      }
    }
    return kept.map((k, n) => k.text + (k.noEol && n === kept.length - 1 ? '' : '\n')).join('');
  }

  it.each(pairs)(
    'every set of picks applies with the right text: %s',
    (_name, old, work) => {
      const r = repo(old, work);
      expect(r.file.hunks).toHaveLength(1);
      const hunk = r.file.hunks[0];
      const changed = hunk.lines.filter((l) => l.kind === 'add' || l.kind === 'del').map((l) => l.i);
      const seen: string[] = [];
      for (let mask = 1; mask < 1 << changed.length; mask++) {
        const sel = new Set(changed.filter((_i, k) => mask & (1 << k)));
        for (const reverse of [false, true]) {
          // The index starts as HEAD to stage, as the work tree to unstage.
          r.git('read-tree', '--reset', 'HEAD');
          if (reverse) r.git('add', 'f');
          const patch = buildPatch(r.file, hunk, sel, reverse)!;
          const applied = r.apply(patch, '--cached', ...(reverse ? ['--reverse'] : []));
          const want = expected(hunk, sel, reverse);
          const got = r.index();
          if (!applied || got !== want) {
            const how = reverse ? 'reverse' : 'forward';
            seen.push(`${[...sel]} ${how}: ${applied ? JSON.stringify(got) : 'refused'}, want ${JSON.stringify(want)}`);
          }
        }
      }
      expect(seen).toEqual([]);
      // Up to 500 git runs one after another: on a loaded machine that takes
      // longer than the default limit.
    },
    180_000,
  );

  it('discards picked lines from the work tree in reverse', () => {
    const r = repo('a\nb', 'a\nc');
    const hunk = r.file.hunks[0];
    expect(r.apply(buildPatch(r.file, hunk, pick(hunk, ['-b']), true)!, '--reverse')).toBe(true);
    expect(r.read('f')).toBe('a\nb\nc');
    expect(r.index()).toBe('a\nb');
  });

  it('a created file unstages whole, never by lines', () => {
    const r = repo('x\n', 'x\n');
    r.write('g', 'one\ntwo\n');
    r.git('add', 'g');
    const [file] = parsePatch(r.git('-c', 'diff.noprefix=false', 'diff', '--cached', '--no-color', '--', 'g'));
    expect(file.wholeOnly).toBe('new');
    const hunk = file.hunks[0];
    expect(r.apply(buildPatch(file, hunk, pick(hunk, ['+one']), true)!, '--cached', '--reverse')).toBe(false);
    expect(r.git('cat-file', 'blob', ':g')).toBe('one\ntwo\n');
    expect(r.apply(buildPatch(file, hunk, null, true)!, '--cached', '--reverse')).toBe(true);
    expect(r.git('ls-files', '--', 'g')).toBe('');
  });
});

// A real merge conflict: git answers a combined diff for the file.
describe('readDiff of a conflicted file', () => {
  const sandbox = gitSandbox();
  afterAll(() => sandbox.cleanup());

  it('reads the combined diff as lines with the conflict markers, none of them pickable', () => {
    const r = sandbox.repo();
    r.write('c.txt', 'one\nbase\nthree\n');
    r.git('add', '.');
    r.git('commit', '-qm', 'base');
    r.git('switch', '-qc', 'other');
    r.write('c.txt', 'one\ntheirs\nthree\n');
    r.git('commit', '-qam', 'theirs');
    r.git('switch', '-q', '-');
    r.write('c.txt', 'one\nours\nthree\n');
    r.git('commit', '-qam', 'ours');
    expect(r.tryGit('merge', 'other')).toBe(false);
    const text = r.git('-c', 'diff.noprefix=false', 'diff', '--no-color', '--no-ext-diff', '--', 'c.txt');
    expect(parsePatch(text)).toEqual([]);

    const files = readDiff(text);
    expect(files.map((f) => [f.path, f.combined, canPickLines(f), f.hunks.length])).toEqual([
      ['c.txt', true, false, 1],
    ]);
    const [hunk] = files[0].hunks;
    expect(hunk.lines.map((l) => `${l.mark}|${l.kind}|${l.text}|${l.newNo ?? '-'}`)).toEqual([
      '  |ctx|one|1',
      '++|add|<<<<<<< HEAD|2',
      ' +|add|ours|3',
      '++|add|=======|4',
      '+ |add|theirs|5',
      '++|add|>>>>>>> other|6',
      '  |ctx|three|7',
    ]);
    expect(hunk.lines.filter((l) => isConflictMarker(l.text)).map((l) => l.i)).toEqual([1, 3, 5]);
    expect(hunk.changes).toBe(5);
    // A plain diff reads as before.
    expect(readDiff('@@ -1 +1 @@\n-a\n+b\n')[0].combined).toBeUndefined();
  });

  it.each([
    ['a removed line in either column', '@@@ -1,2 -1,2 +1,1 @@@\n  a\n- b\n', ['  |ctx|a|1', '- |del|b|-']],
    ['three parents', '@@@@ -1 -1 -1 +1,2 @@@@\n   a\n+++b\n', ['   |ctx|a|1', '+++|add|b|2']],
    ['an odd line ends the hunk', '@@@ -1 -1 +1 @@@\n  a\n?x\n++b\n', ['  |ctx|a|1']],
  ])('%s', (_n, text, want) => {
    const [f] = readDiff(text);
    expect(f.hunks[0].lines.map((l) => `${l.mark}|${l.kind}|${l.text}|${l.newNo ?? '-'}`)).toEqual(want);
  });
});
