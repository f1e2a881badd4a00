import { describe, expect, it } from 'vitest';
import { isBinaryPatch, languageIdForExt, paletteFor, PALETTES, patchLineClass, toAddedPatch } from './diff';

describe('isBinaryPatch', () => {
  it.each([
    ["git's binary line", 'diff --git a/x.png b/x.png\nBinary files a/x.png and b/x.png differ\n', true],
    ['a binary patch', 'diff --git a/x b/x\nGIT binary patch\nliteral 3\n', true],
    ['CRLF output', 'Binary files /dev/null and b/y differ\r\n', true],
    [
      'a text diff that mentions the words',
      '@@ -1 +1 @@\n-Binary files a and b differ\n+GIT binary patch notes\n',
      false,
    ],
    ['the words inside a line', ' see "Binary files x differ" here\n', false],
    ['an empty patch', '', false],
  ])('%s', (_name, patch, binary) => expect(isBinaryPatch(patch)).toBe(binary));
});

describe('toAddedPatch', () => {
  it.each([
    ['three lines', 'a\nb\nc\n', '@@ -0,0 +1,3 @@ untracked (new file)\n+a\n+b\n+c'],
    ['no final line break', 'a\nb', '@@ -0,0 +1,2 @@ untracked (new file)\n+a\n+b'],
    ['a blank line kept', 'a\n\n', '@@ -0,0 +1,2 @@ untracked (new file)\n+a\n+'],
    ['CR stays in the line', 'a\r\n', '@@ -0,0 +1,1 @@ untracked (new file)\n+a\r'],
    ['empty', '', '@@ -0,0 +1,0 @@ untracked (new file)'],
  ])('%s', (_name, text, patch) => expect(toAddedPatch(text)).toBe(patch));
});

describe('patchLineClass', () => {
  it.each([
    ['+++ b/x', 'meta'],
    ['--- a/x', 'meta'],
    ['@@ anything', 'hunk'],
    ['diff --git a/x b/x', 'meta'],
    ['index 1..2', 'meta'],
    ['new file mode 100644', 'meta'],
    ['deleted file mode 100644', 'meta'],
    ['+added', 'added'],
    ['-removed', 'removed'],
    [' context', null],
    ['\\ No newline at end of file', null],
    ['rename from x', null],
  ])('%s', (line, cls) => expect(patchLineClass(line)).toBe(cls));
});

describe('languageIdForExt', () => {
  it.each([
    ['jsx', 'javascript'],
    ['cts', 'typescript'],
    ['tsx', 'tsx'],
    ['jsonc', 'json'],
    ['svelte', 'html'],
    ['hh', 'cpp'],
    ['h', 'c'],
    ['mm', 'objectivec'],
    ['svg', 'xml'],
    ['zsh', 'shell'],
    ['txt', null],
    ['', null],
    ['ini', null],
    ['constructor', null],
  ])('%s', (ext, id) => expect(languageIdForExt(ext)).toBe(id));
});

describe('paletteFor', () => {
  it("uses a theme's own palette, else the dark or light default", () => {
    expect(paletteFor('nord', true).keyword).toBe('#81a1c1');
    expect(paletteFor('unknown', true)).toBe(PALETTES.brimwater);
    expect(paletteFor('unknown', false)).toBe(PALETTES.light);
    expect(paletteFor('toString', false)).toBe(PALETTES.light);
    expect(Object.keys(PALETTES)).toHaveLength(12);
    for (const p of Object.values(PALETTES)) for (const c of Object.values(p)) expect(c).toMatch(/^#[0-9a-f]{6}$/);
  });
});
