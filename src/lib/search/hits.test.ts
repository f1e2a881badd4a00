import { describe, expect, it } from 'vitest';
import { countText, groupHits, highlighter, highlightPattern, hitRows, segments, type GrepOptions } from './hits';

const OFF: GrepOptions = { caseSensitive: false, regex: false, wholeWord: false };
const on = (o: Partial<GrepOptions>) => ({ ...OFF, ...o });
// Segments written as text with the matches in brackets.
const shown = (text: string, query: string, opts: GrepOptions = OFF) =>
  segments(text, highlightPattern(query, opts))
    .map((s) => (s.mark ? `[${s.text}]` : s.text))
    .join('');

describe('highlight segments', () => {
  it.each([
    ['every match, case-insensitive by default', 'Foo foo FOO', 'foo', OFF, '[Foo] [foo] [FOO]'],
    ['match case', 'Foo foo FOO', 'foo', on({ caseSensitive: true }), 'Foo [foo] FOO'],
    ['special characters are literal without regex', 'a.b axb (a.b)', 'a.b', OFF, '[a.b] axb ([a.b])'],
    ['a backslash and brackets are literal too', 'x[1]\\y', '[1]\\', OFF, 'x[[1]\\]y'],
    ['regex runs the pattern as typed', 'a1 b22 c', '\\d+', on({ regex: true }), 'a[1] b[22] c'],
    ['whole word', 'cat concat cat.', 'cat', on({ wholeWord: true }), '[cat] concat [cat].'],
    ['whole word around an alternation', 'ab abc b', 'ab|b', on({ regex: true, wholeWord: true }), '[ab] abc [b]'],
    ['no match shows plain', 'nothing here', 'zzz', OFF, 'nothing here'],
    ['a pattern that does not compile shows plain', 'a(b', '(', on({ regex: true }), 'a(b'],
    ['an empty match ends the walk', 'abc', 'x*', on({ regex: true }), 'abc'],
    ['a match, then an empty one: the rest plain', 'aab', 'a*', on({ regex: true }), '[aa]b'],
    ['an empty query shows plain', 'abc', '', OFF, 'abc'],
    ['spaces in the query are kept', 'a foo b foo', ' foo ', OFF, 'a[ foo ]b foo'],
    ['markup is only text', '<b>x</b>', '<b>', OFF, '[<b>]x</b>'],
  ])('%s', (_, text, query, opts, want) => {
    expect(shown(text, query, opts)).toBe(want);
  });

  // The core searches under C.UTF-8: the highlight folds and finds words
  // beyond ASCII as git does there.
  it.each([
    ['case folds accented letters', 'Éclair éclair', 'éclair', OFF, '[Éclair] [éclair]'],
    ['case folds Cyrillic', 'ПРИВЕТ привет', 'привет', OFF, '[ПРИВЕТ] [привет]'],
    ['case folds beyond the basic plane', '\u{10400} \u{10428}', '\u{10428}', OFF, '[\u{10400}] [\u{10428}]'],
    ['match case keeps them apart', 'Éclair éclair', 'éclair', on({ caseSensitive: true }), 'Éclair [éclair]'],
    ['a word goes on through an accented letter', 'café caf', 'caf', on({ wholeWord: true }), 'café [caf]'],
    ['an accented word is whole', 'naïve naïveté', 'naïve', on({ wholeWord: true }), '[naïve] naïveté'],
    ['words of another script', 'ПРИВЕТмир ПРИВЕТ', 'привет', on({ wholeWord: true }), 'ПРИВЕТмир [ПРИВЕТ]'],
    ['digits of another script are word characters', 'x٣ x', 'x', on({ wholeWord: true }), 'x٣ [x]'],
    [
      'a query with a non-word edge needs only a non-word neighbour',
      'a -x b',
      '-x',
      on({ wholeWord: true }),
      'a [-x] b',
    ],
    ['a regex dot takes a whole character', 'a\u{1F600}b', 'a.b', on({ regex: true }), '[a\u{1F600}b]'],
    ['a regex only the older syntax reads still highlights', 'a-b', 'a\\-b', on({ regex: true }), '[a-b]'],
    ['whole word around a regex', 'ПРИВЕТ при', 'п.и', on({ regex: true, wholeWord: true }), 'ПРИВЕТ [при]'],
  ])('%s', (_, text, query, opts, want) => {
    expect(shown(text, query, opts)).toBe(want);
  });

  it('the same pattern serves row after row (its position is reset)', () => {
    const re = highlightPattern('a', OFF);
    expect(segments('xa', re)).toHaveLength(2);
    expect(segments('ab', re)).toEqual([
      { text: 'a', mark: true },
      { text: 'b', mark: false },
    ]);
  });
});

describe('the highlight time box', () => {
  // A clock that moves only when a row is highlighted: `cost` ms per call
  // of `segments`, as read around it.
  function clock(costs: number[]) {
    let t = 0;
    let reads = 0;
    return () => {
      // Every second read is the end of a row: add that row's cost.
      if (reads++ % 2 === 1) t += costs.shift() ?? 0;
      return t;
    };
  }

  it('rows within the budget are highlighted; one row over it turns that search plain', () => {
    const hl = highlighter('a', OFF, clock([10, 50, 51, 0]));
    expect(hl.segments('a').some((s) => s.mark)).toBe(true);
    expect(hl.segments('a').some((s) => s.mark)).toBe(true); // exactly 50 ms is still in
    expect(hl.plain).toBe(false);
    expect(hl.segments('xa')).toEqual([{ text: 'xa', mark: false }]);
    expect(hl.plain).toBe(true);
    // From now on no row runs the pattern at all.
    expect(hl.segments('a')).toEqual([{ text: 'a', mark: false }]);
  });

  it('a new search starts highlighted again', () => {
    const slow = highlighter('a', OFF, clock([99]));
    slow.segments('a');
    expect(slow.plain).toBe(true);
    const next = highlighter('a', OFF, clock([1]));
    expect(next.segments('a')[0].mark).toBe(true);
  });

  it('a pattern that does not compile is plain from the start and reads no clock', () => {
    let reads = 0;
    const hl = highlighter('(', on({ regex: true }), () => reads++);
    expect(hl.plain).toBe(true);
    expect(hl.segments('(x')).toEqual([{ text: '(x', mark: false }]);
    expect(reads).toBe(0);
  });
});

describe('hits grouped by file', () => {
  const hits = ['a.ts', 'a.ts', 'b/c.ts', 'a.ts'].map((path, i) => ({ path, line: i + 1, text: `t${i}` }));

  it('consecutive hits of one path make a group, in the answer order', () => {
    expect(groupHits(hits).map((g) => [g.path, g.first, g.count])).toEqual([
      ['a.ts', 0, 2],
      ['b/c.ts', 2, 1],
      ['a.ts', 3, 1],
    ]);
  });

  it('rows: each header, then its hits unless collapsed; a hit knows its header', () => {
    const rows = hitRows(hits, groupHits(hits), new Set(['b/c.ts']));
    expect(
      rows.map((r) => (r.kind === 'head' ? `${r.group.path}${r.open ? '' : ' (closed)'}` : `${r.index}>${r.head}`)),
    ).toEqual(['a.ts', '0>0', '1>0', 'b/c.ts (closed)', 'a.ts', '3>4']);
  });

  it.each([
    [1, 1, '1 in 1 file'],
    [5, 2, '5 in 2 files'],
    [2000, 1, '2000 in 1 file'],
  ])('count %i in %i', (n, files, want) => {
    expect(countText(n, files)).toBe(want);
  });
});
