import { describe, expect, it } from 'vitest';
import { fileRows, type FileRow } from './file-rows';
import { patchLines } from './patch-lines';

const file = (patch: string) => ({ patch });
/** The rows with every file counted, as they stand once idle time has counted them. */
const counted = (files: { patch: string }[]) => {
  const rows = fileRows(files);
  expect(rows.planFor(Infinity)).toBe(true);
  return rows;
};
const all = (files: { patch: string }[]) => {
  const rows = counted(files);
  return rows.rowsAt(0, rows.count);
};
const shown = (r: FileRow) => (r.kind === 'line' ? [r.file, r.line, r.text, r.old, r.new] : [r.file, r.kind]);

describe('file rows', () => {
  it('give each file a two-row head, then its shown lines numbered by hunk', () => {
    const patch =
      'diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -3,4 +3,4 @@ fn\n a\n \n--- sql\n+++ new\n b\n\\ No newline at end of file\n';
    const rows = all([
      file(patch),
      file('diff --git a/gone b/gone\ndeleted file mode 100644\n'),
      file('@@ -1 +1 @@\r\n-crlf\r\n+crlf2\r\n'),
      file(''),
    ]);
    expect(rows.map(shown)).toEqual([
      [0, 'head'],
      [0, 'head-end'],
      [0, 'hunk', '@@ -3,4 +3,4 @@ fn', null, null],
      [0, 'plain', ' a', 3, 3],
      // A blank line of the file is a context line like any other.
      [0, 'plain', ' ', 4, 4],
      [0, 'del', '--- sql', 5, null],
      [0, 'add', '+++ new', null, 5],
      [0, 'plain', ' b', 6, 6],
      [0, 'plain', '\\ No newline at end of file', null, null],
      // The patch's final line feed leaves one blank line.
      [0, 'plain', ' ', null, null],
      [1, 'head'],
      [1, 'head-end'],
      [1, 'meta', 'deleted file mode 100644', null, null],
      [1, 'plain', ' ', null, null],
      [2, 'head'],
      [2, 'head-end'],
      [2, 'hunk', '@@ -1 +1 @@\r', null, null],
      [2, 'del', '-crlf\r', 1, null],
      [2, 'add', '+crlf2\r', null, 1],
      [2, 'plain', ' ', null, null],
      [3, 'head'],
      [3, 'head-end'],
      [3, 'plain', ' ', null, null],
    ]);
  });

  it('show the same lines as a file block, for every window of rows', () => {
    const files = [
      'diff --git a/a b/a\nindex 1..2 100644\n--- a/a\n+++ b/a\n@@ -1,2 +1,2 @@\n-x\n+y\n z\n@@ -9 +9 @@\n-p\n+q\n',
      'diff --git a/bin b/bin\nBinary files a/bin and b/bin differ\n',
      'diff --git a/s b/s\n--- a/s\n+++ b/s\n@@ -1 +0,0 @@\n-- drop table\n\\ No newline at end of file',
      'diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n++ b/x',
      'diff --git a/r b/r\nsimilarity index 100%\nrename from q\nrename to r\n',
    ].map(file);
    const whole = files.flatMap((f, i) => [
      [i, 'head'],
      [i, 'head-end'],
      ...patchLines(f.patch).map((l) => [i, l.kind, l.text]),
    ]);
    const rows = counted(files);
    expect(rows.count).toBe(whole.length);
    // Each question asked of a new list, before idle time has counted any file.
    const brief = (r: FileRow) => (r.kind === 'line' ? [r.file, r.line, r.text] : [r.file, r.kind]);
    for (let start = 0; start <= whole.length; start++)
      for (const len of [0, 1, 3, 7, 40])
        expect(
          fileRows(files)
            .rowsAt(start, start + len)
            .map(brief),
        ).toEqual(whole.slice(start, start + len));
    whole.forEach(([f], i) => expect(fileRows(files).fileAt(i)).toBe(f));
    const heads = whole.flatMap(([, kind], i) => (kind === 'head' ? [i] : []));
    expect(files.map((_, i) => fileRows(files).startOf(i))).toEqual(heads);
    expect(fileRows(files).startOf(files.length)).toBe(rows.count);
  });

  it('number a long file alike whichever part is asked for first', () => {
    // Hunks of context, removed and added lines, long enough to cross many of
    // the blocks rows are made in; every hunk starts 1000 lines further on.
    const lines: string[] = ['diff --git a/big b/big', '--- a/big', '+++ b/big'];
    const expected: [string, number | null, number | null][] = [];
    for (let h = 0; h < 3; h++) {
      let o = 1 + 1000 * h;
      let n = 1 + 1000 * h;
      lines.push(`@@ -${o},300 +${n},300 @@`);
      expected.push([lines.at(-1)!, null, null]);
      for (let k = 0; k < 450; k++) {
        const text = ` +-`[k % 3] + `line ${h}.${k}`;
        lines.push(text);
        if (k % 3 === 0) expected.push([text, o++, n++]);
        else if (k % 3 === 1) expected.push([text, null, n++]);
        else expected.push([text, o++, null]);
      }
    }
    expected.push([' ', null, null]);
    const patch = lines.join('\n') + '\n';
    const count = 2 + expected.length;
    const asked = (order: number[]) => {
      const rows = counted([file(patch), file(patch)]);
      expect(rows.count).toBe(2 * count);
      const got = new Map<number, FileRow[]>();
      for (const at of order) got.set(at, rows.rowsAt(at, at + 97));
      return [...got.entries()].sort((a, b) => a[0] - b[0]).flatMap(([, r]) => r);
    };
    const starts = Array.from({ length: Math.ceil((2 * count) / 97) }, (_, i) => i * 97);
    const inOrder = asked(starts);
    // From the far end first, and in a scattered order.
    expect(asked([...starts].reverse())).toEqual(inOrder);
    const odd = starts.filter((_, i) => i % 2 === 1);
    expect(asked([...odd, ...starts.filter((_, i) => i % 2 === 0).reverse()])).toEqual(inOrder);
    const body = (f: number) =>
      inOrder.filter((r) => r.kind === 'line' && r.file === f).map((r) => r.kind === 'line' && [r.text, r.old, r.new]);
    expect(body(0)).toEqual(expected);
    expect(body(1)).toEqual(expected);
  });

  it('answer the same row objects when asked again', () => {
    const rows = counted([file('@@ -1 +1 @@\n-a\n+b\n'), file('diff --git a/x b/x\nnew file mode 100644\n')]);
    const first = rows.rowsAt(0, rows.count);
    const again = rows.rowsAt(0, rows.count);
    first.forEach((r, i) => expect(again[i]).toBe(r));
  });

  it.each([
    ['a hunk line', '@@ -1 +1 @@\n-a\n+' + 'w'.repeat(90) + '\n c\n', 91],
    ['the last line, with no line feed after it', '@@ -1 +1 @@\n-a\n+' + 'w'.repeat(90), 91],
    ['a header line', 'diff --git a/x b/x\nrename from ' + 'n'.repeat(70) + '\nrename to x\n', 82],
    ['the first line of a hunk that starts the patch', '@@ -1 +1 @@ ' + 'f'.repeat(50) + '\n-a\n', 62],
  ])('measure the longest line when it is %s', (_where, patch, widest) => {
    expect(counted([file('@@ -1 +1 @@\n-a\n+b\n'), file(patch)]).widest).toBe(widest);
  });

  it('count only the files a question reaches, the rest when idle time comes', () => {
    // 2,000 files of 20 lines, and one far down with a line wider than all.
    const lines = (k: number) => Array.from({ length: 20 }, (_, i) => `+line ${i} of ${k}`).join('\n');
    const files = Array.from({ length: 2000 }, (_, k) => file(`@@ -0,0 +1,20 @@\n${lines(k)}\n`));
    files[1500] = file(`@@ -0,0 +1 @@\n+${'w'.repeat(500)}\n`);
    const exact = counted(files);
    const rows = fileRows(files);
    // The first screen: its rows are the counted list's, and the far file is not counted yet.
    expect(rows.rowsAt(0, 60)).toEqual(exact.rowsAt(0, 60));
    expect(rows.widest).toBeLessThan(500);
    expect(rows.count).toBeGreaterThan(0);
    // A question far down counts the files before it, and answers as the counted list does.
    expect(rows.fileAt(exact.startOf(1800) + 3)).toBe(1800);
    expect(rows.widest).toBe(501);
    expect(rows.rowsAt(exact.startOf(1999), exact.count)).toEqual(exact.rowsAt(exact.startOf(1999), exact.count));
    expect(rows.planFor(Infinity)).toBe(true);
    expect(rows.count).toBe(exact.count);
  });

  it('answer nothing for no files and for windows past the end', () => {
    const none = counted([]);
    expect(none.count).toBe(0);
    expect(none.rowsAt(0, 30)).toEqual([]);
    const one = counted([file('@@ -1 +1 @@\n-a\n+b\n')]);
    expect(one.rowsAt(one.count, one.count + 10)).toEqual([]);
    expect(one.rowsAt(-5, 1).map(shown)).toEqual([[0, 'head']]);
  });
});
