import { describe, expect, it } from 'vitest';
import { sameData } from './same';

describe('sameData', () => {
  it.each([
    [null, null, true],
    [null, {}, false],
    [[], [], true],
    [[], {}, false],
    [{}, [], false],
    [1, '1', false],
    [{ a: 1, b: [1, { c: 'x' }] }, { b: [1, { c: 'x' }], a: 1 }, true],
    [{ a: 1, b: [1, { c: 'x' }] }, { a: 1, b: [1, { c: 'y' }] }, false],
    [{ a: 1 }, { a: 1, b: 2 }, false],
    [{ a: 1, b: 2 }, { a: 1 }, false],
    [{ a: 1, b: 2 }, { a: 1, c: 2 }, false],
    [[1, 2], [1, 2, 3], false],
    [{ a: null }, { a: false }, false],
    [{ a: 0 }, { a: false }, false],
  ])('%j and %j: %s', (a, b, want) => {
    expect(sameData(a, b)).toBe(want);
    expect(sameData(b, a)).toBe(want);
  });

  it('compares a tree of 100,000 entries without missing the one change', () => {
    const tree = Array.from({ length: 100_000 }, (_, i) => ({ path: `d${i % 50}/f${i}.txt`, size: i }));
    const copy = tree.map((e) => ({ ...e }));
    expect(sameData(tree, copy)).toBe(true);
    copy[99_999] = { ...copy[99_999], size: -1 };
    expect(sameData(tree, copy)).toBe(false);
  });
});
