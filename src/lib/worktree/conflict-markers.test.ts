import { describe, expect, it } from 'vitest';
import { conflictsUnder, hasConflictMarkers, markersQuestion } from './conflict-markers';
import { entry } from '../testing/testing';

const CONFLICT = '<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> other\n';

describe('hasConflictMarkers', () => {
  it.each([
    ['a conflict as git writes it', CONFLICT, true],
    ['the conflict amid other lines, without a final newline', 'a\n' + CONFLICT + 'b\n<<<<<<< x', true],
    ['CRLF line ends', CONFLICT.replaceAll('\n', '\r\n'), true],
    ['a diff3 conflict with its base section', '<<<<<<< HEAD\no\n||||||| base\nb\n=======\nt\n>>>>>>> o\n', true],
    ['an empty side', '<<<<<<< HEAD\n=======\n>>>>>>> other', true],
    ['a lone "=======" (a heading underline)', 'Title\n=======\n\ntext\n', false],
    ['markers not at line starts', ' <<<<<<< HEAD\nours\n =======\ntheirs\n >>>>>>> other\n', false],
    ['markers inside a line', 'x <<<<<<< HEAD =======\n>>>>>>> y', false],
    ['no space after the opening marker', '<<<<<<<HEAD\n=======\n>>>>>>> other\n', false],
    ['a separator line with more after it', '<<<<<<< HEAD\n======= x\n>>>>>>> other\n', false],
    ['the markers out of order', '>>>>>>> other\n=======\n<<<<<<< HEAD\n', false],
    ['the opening and closing markers alone', '<<<<<<< HEAD\n>>>>>>> other\n', false],
    ['an empty file', '', false],
  ])('%s: %s', (_what, text, want) => {
    expect(hasConflictMarkers(text)).toBe(want);
  });

  it('names the file in its question', () => {
    expect(markersQuestion('src/a b.ts')).toBe('src/a b.ts still holds conflict markers. Stage it anyway?');
  });
});

describe('conflictsUnder', () => {
  const conflicts = [entry('c.txt', 'U'), entry('src/x.ts', 'U'), entry('src/deep/y.ts', 'A'), entry('srcs/z', 'U')];
  it.each([
    [['c.txt'], ['c.txt']],
    [['a.txt'], []],
    [['src'], ['src/x.ts', 'src/deep/y.ts']],
    [['src/'], ['src/x.ts', 'src/deep/y.ts']],
    [['src/deep'], ['src/deep/y.ts']],
    [['.'], ['c.txt', 'src/x.ts', 'src/deep/y.ts', 'srcs/z']],
    [['a.txt', 'srcs'], ['srcs/z']],
  ])('staging %j takes along %j', (paths, want) => {
    expect(conflictsUnder(paths, conflicts)).toEqual(want);
  });
});
