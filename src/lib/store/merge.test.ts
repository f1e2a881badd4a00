import { describe, expect, it } from 'vitest';
import { merge3 } from './merge';

const r = (id: string, t = 0) => ({ id, path: `/w/${id}`, display_name: id, last_opened_at: t });

describe('merge3', () => {
  it.each([
    ['only the other window changed', { a: 1 }, { a: 1 }, { a: 2 }, { a: 2 }],
    ['only this window changed', { a: 1 }, { a: 3 }, { a: 1 }, { a: 3 }],
    ['each changed another key', { a: 1, b: 1 }, { a: 2, b: 1 }, { a: 1, b: 5 }, { a: 2, b: 5 }],
    ['both changed one key: this window wins', { a: 1 }, { a: 2 }, { a: 3 }, { a: 2 }],
    ['the other window added a key', { a: 1 }, { a: 2 }, { a: 1, c: 'x' }, { a: 2, c: 'x' }],
    ['this window removed a key', { a: 1, c: 1 }, { a: 1 }, { a: 1, c: 1, d: 2 }, { a: 1, d: 2 }],
    [
      'nested maps merge per entry',
      { byRepo: { p: 'x' } },
      { byRepo: { p: 'x', q: 'y' } },
      { byRepo: { p: 'z' } },
      { byRepo: { p: 'z', q: 'y' } },
    ],
    ['nothing known before', undefined, { a: 1 }, { b: 2 }, { a: 1, b: 2 }],
  ])('%s', (_, base, local, remote, want) => {
    expect(merge3(base, local, remote)).toEqual(want);
  });

  it.each([
    ['a repository added elsewhere is kept', [r('a')], [r('a', 5)], [r('a'), r('b')], [r('a', 5), r('b')]],
    ['a repository added here is kept', [r('a')], [r('a'), r('c')], [r('a'), r('b')], [r('a'), r('b'), r('c')]],
    ['a repository removed here stays removed', [r('a'), r('b')], [r('a')], [r('a'), r('b'), r('c')], [r('a'), r('c')]],
    ['a repository removed elsewhere stays removed', [r('a'), r('b')], [r('a'), r('b', 9)], [r('a')], [r('a')]],
  ])('%s', (_, base, local, remote, want) => {
    expect(merge3(base, local, remote)).toEqual(want);
  });
});
