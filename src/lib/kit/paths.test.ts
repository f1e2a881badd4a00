import { describe, expect, it } from 'vitest';
import { baseName, dirName, isAtOrBelow, isUndecodedPath, movedPath } from './paths';

describe('baseName and dirName', () => {
  it.each([
    ['src/lib/a.ts', 'a.ts', 'src/lib'],
    ['top.md', 'top.md', ''],
    ['a/b', 'b', 'a'],
    ['.gitignore', '.gitignore', ''],
    ['dir with space/x y.txt', 'x y.txt', 'dir with space'],
    ['', '', ''],
  ])('%j', (path, base, dir) => {
    expect(baseName(path)).toBe(base);
    expect(dirName(path)).toBe(dir);
  });
});

describe('isUndecodedPath', () => {
  it.each([
    ['src/\uFFFD.txt', true],
    ['\uFFFD/a.txt', true],
    ['caf\u00e9.txt', false],
    ['a.txt', false],
  ])('%j', (path, undecoded) => {
    expect(isUndecodedPath(path)).toBe(undecoded);
  });
});

describe('isAtOrBelow and movedPath', () => {
  it.each([
    ['src', 'src', true, 'lib'],
    ['src/a.ts', 'src', true, 'lib/a.ts'],
    ['src2/a.ts', 'src', false, null],
    ['srcx', 'src', false, null],
    ['a/src/x', 'src', false, null],
    ['ab/x', 'a', false, null],
  ])('%j against %j', (p, path, below, moved) => {
    expect(isAtOrBelow(p, path)).toBe(below);
    expect(movedPath(p, path, 'lib')).toBe(moved);
  });
});
