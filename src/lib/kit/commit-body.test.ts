import { describe, expect, it } from 'vitest';
import { flowBody } from './commit-body';

// Lines of up to `n` characters fit.
const upTo = (n: number) => (line: string) => line.length <= n;

const BODY = [
  'The pane keeps its width across restarts: it is read from the store',
  'before the first paint, so nothing jumps.',
  '',
  '- a list item that is long enough to be wider than a narrow pane',
  '  and goes on here',
  '- a short item',
  '',
  '    indented code stays as it is',
  '',
  'Signed-off-by: Ann Example <ann@example.com>',
  'Co-authored-by: Bob <bob@example.com>',
].join('\n');

describe('flowBody', () => {
  it('shows every line as written while all of them fit', () => {
    expect(flowBody(BODY, upTo(80))).toBe(BODY);
  });

  it('flows a paragraph or list item wider than the pane as one text; blank lines, code and trailers stay', () => {
    expect(flowBody(BODY, upTo(40)).split('\n')).toEqual([
      'The pane keeps its width across restarts: it is read from the store before the first paint, so nothing jumps.',
      '',
      '- a list item that is long enough to be wider than a narrow pane and goes on here',
      '- a short item',
      '',
      '    indented code stays as it is',
      '',
      'Signed-off-by: Ann Example <ann@example.com>',
      'Co-authored-by: Bob <bob@example.com>',
    ]);
  });

  it.each([
    ['one long line wraps on its own', 'x'.repeat(100), 'x'.repeat(100)],
    [
      'a run that fits stays beside one that does not',
      'short\nlines\n\nlong one\nhere',
      'short\nlines\n\nlong one here',
    ],
    ['numbered items are items', '1. first item\n2) second item', '1. first item\n2) second item'],
    ['carriage returns and trailing blank lines go', 'a long line\r\nb long\r\n\n\n', 'a long line b long'],
    ['an indented line after a paragraph is not joined to it', 'a long line\n  code', 'a long line\n  code'],
  ])('%s', (_what, body, want) => {
    expect(flowBody(body, upTo(6))).toBe(want);
  });
});
