import { describe, expect, it } from 'vitest';
import { LIMIT, PathIndex, candidatesOf, fuzzy, normaliseQuery, parts, rank } from './fuzzy';
import type { TreeFile } from '../core/types';

const file = (path: string, is_dir = false) => ({ path, status: ' ', is_dir }) as unknown as TreeFile;
const ranked = (paths: string[], typed: string, limit = LIMIT) =>
  rank(candidatesOf(paths.map((p) => file(p))), normaliseQuery(typed), limit);

describe('fuzzy', () => {
  it.each([
    // A consecutive run inside the file name: 7 + 3 for the first letter, 10 + 3 for the second.
    ['ab.txt', 'ab', 23 - 0.3, [0, 1]],
    // "a" at the start (7 + 0, a folder), "b" after "/" in the name (7 + 3).
    ['a/b.txt', 'ab', 17 - 0.35, [0, 2]],
    // "f" after "/" (7 + 3), the capital "V" (4 + 3).
    ['src/FileViewer.ts', 'fv', 10 + 7 - 0.85, [4, 8]],
    // A letter after a plain letter: 1, in the name + 3; the run then grows: 10, then 12.
    ['xabc', 'abc', 1 + 3 + 10 + 3 + 12 + 3 - 0.2, [1, 2, 3]],
    // After "-", "_", "." and a space a match counts as after "/".
    ['x-a_b.c d', 'abcd', 4 * (7 + 3) - 0.45, [2, 4, 6, 8]],
    // The leftmost place is taken, even when a later one would score more.
    ['aXa/a', 'a', 7 - 0.25, [0]],
    // Only the query's letters are lowered for the test of capitals: the path keeps its own.
    ['fooBar', 'b', 4 + 3 - 0.3, [3]],
  ])('%s against %j', (path, q, score, hits) => {
    const m = fuzzy(path, q)!;
    expect(m.score).toBeCloseTo(score, 10);
    expect(m.hits).toEqual(hits);
  });

  it.each([
    ['a character the path lacks', 'abc.ts', 'abz'],
    ['the order matters', 'ab.ts', 'ba'],
  ])('no match: %s', (_, path, q) => {
    expect(fuzzy(path, q)).toBeNull();
  });

  it('an empty query matches with score 0 and no hits', () => {
    expect(fuzzy('any/path.ts', '')).toEqual({ path: 'any/path.ts', score: 0, hits: [] });
  });

  it('"İ" keeps the path\'s indices: the hits fall on the path\'s own characters', () => {
    const path = 'İstanbul/İndex.ts';
    const m = fuzzy(path, normaliseQuery('iindex'))!;
    expect(m.hits.map((k) => path[k])).toEqual(['İ', 'İ', 'n', 'd', 'e', 'x']);
    expect(parts(path, m.hits)).toEqual([
      { text: 'İ', bold: true },
      { text: 'stanbul/', bold: false },
      { text: 'İndex', bold: true },
      { text: '.ts', bold: false },
    ]);
  });

  it('a character outside the basic plane stays whole in the runs', () => {
    const path = 'a😀b';
    const m = fuzzy(path, normaliseQuery('😀'))!;
    expect(parts(path, m.hits)).toEqual([
      { text: 'a', bold: false },
      { text: '😀', bold: true },
      { text: 'b', bold: false },
    ]);
  });
});

describe('the query', () => {
  it.each([
    ['  AB ', 'ab'],
    ['a b', 'ab'],
    ['a\tB c', 'abc'],
    ['İ', 'i'],
  ])('%j is taken as %j', (typed, want) => {
    expect(normaliseQuery(typed)).toBe(want);
  });
});

describe('ranking', () => {
  it('best first; "a b" and capitals rank as "ab"', () => {
    const paths = ['a/b.txt', 'zz.md', 'ab.txt'];
    for (const typed of ['ab', 'a b', 'AB'])
      expect(ranked(paths, typed).map((m) => m.path)).toEqual(['ab.txt', 'a/b.txt']);
  });

  it('equal scores in path order', () => {
    expect(ranked(['b/x.ts', 'a/x.ts', 'c/x.ts'], 'x').map((m) => m.path)).toEqual(['a/x.ts', 'b/x.ts', 'c/x.ts']);
  });

  it('folders marked as such are no candidates', () => {
    const tree = [file('build', true), file('build.sh')];
    expect(candidatesOf(tree).map((c) => c.path)).toEqual(['build.sh']);
    expect(rank(candidatesOf(tree), 'build').map((m) => m.path)).toEqual(['build.sh']);
  });

  it('keeps the best 60 of many, as a full sort would, hits included', () => {
    // Scores spread with many ties, in a scrambled order.
    const paths = Array.from({ length: 500 }, (_, i) => {
      const k = (i * 7919) % 500;
      return `${'d/'.repeat(k % 5)}f${k % 13}-x${'y'.repeat(k % 3)}.ts`;
    });
    const unique = [...new Set(paths)];
    const collator = new Intl.Collator();
    const full = unique
      .map((p) => fuzzy(p, 'fx'))
      .filter((m) => m !== null)
      .sort((a, b) => b.score - a.score || collator.compare(a.path, b.path));
    expect(full.length).toBeGreaterThan(LIMIT);
    expect(ranked(unique, 'fx')).toEqual(full.slice(0, LIMIT));
  });

  it('an empty query lists the first 60 paths in path order', () => {
    const paths = Array.from({ length: 100 }, (_, i) => `f${String(99 - i).padStart(3, '0')}`);
    const got = ranked(paths, '');
    expect(got).toHaveLength(60);
    expect(got[0].path).toBe('f000');
    expect(got[59].path).toBe('f059');
  });

  it('a new tree is prepared again; the same tree is prepared once', () => {
    const tree = [file('a.ts')];
    expect(candidatesOf(tree)).toBe(candidatesOf(tree));
    const next = [file('b.ts')];
    expect(candidatesOf(next).map((c) => c.path)).toEqual(['b.ts']);
  });

  it('query after query, narrowing and backing up, the index ranks as a fresh ranking would', () => {
    const paths = Array.from({ length: 3000 }, (_, i) => `src/m${i % 7}/Sub${i % 11}/file-${i}.${i % 3 ? 'ts' : 'md'}`);
    const tree = paths.map((p) => file(p));
    const index = new PathIndex(tree);
    for (const q of ['', 's', 'sm', 'sm1', 'sm1f', 'sm1', 'sm', 'smd', 'x', 'xz', 'f9', '']) {
      expect(index.rank(q)).toEqual(rank(candidatesOf(paths.map((p) => file(p))), q));
    }
  });
});
