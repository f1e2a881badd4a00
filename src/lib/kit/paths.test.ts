import { describe, expect, it } from 'vitest';
import { baseName, dirName, isUndecodedPath } from './paths';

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
