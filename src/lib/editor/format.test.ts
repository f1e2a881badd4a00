import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { canFormat, formatLabel, formatText, usesCrlf, type FormatOptions } from './format';

const four: FormatOptions = { indentWidth: 4, useSpaces: true };
const tabs: FormatOptions = { indentWidth: 4, useSpaces: false };

type Row = {
  name: string;
  ext: string;
  input: string;
  output: string;
  note?: string;
  opts?: FormatOptions;
  file?: string;
};

function check(rows: Row[]) {
  it.each(rows)('$name', ({ ext, input, output, note, opts, file }) => {
    const r = formatText(input, ext, opts, file);
    expect(r.text).toBe(output);
    expect(r.changed).toBe(output !== input);
    if (note) expect(r.note).toBe(note);
    // A formatted text formats to itself.
    expect(formatText(r.text, ext, opts, file).text).toBe(r.text);
  });
}

describe('tidy', () => {
  check([
    { name: 'empty stays empty', ext: 'txt', input: '', output: '', note: 'Tidied whitespace' },
    { name: 'one character gains a line break', ext: 'txt', input: 'x', output: 'x\n' },
    {
      name: 'leading tabs to spaces, trailing removed, inner blanks kept, end blanks dropped',
      ext: 'py',
      opts: four,
      input: '\t\tx = 1   \n\n\ny\t\n\n \n',
      output: '        x = 1\n\n\ny\n',
    },
    { name: 'tabs after a space and inside the line stay', ext: 'txt', input: ' \tx\ty\n', output: ' \tx\ty\n' },
    { name: 'tabs chosen: nothing converted', ext: 'txt', opts: tabs, input: '\tx\n', output: '\tx\n' },
    {
      name: 'markdown keeps trailing spaces (a hard break)',
      ext: 'md',
      input: 'line  \nnext\n',
      output: 'line  \nnext\n',
    },
    {
      name: 'Makefile recipe tabs are syntax',
      ext: '',
      file: 'Makefile',
      input: 'all:\n\tcc -o x x.c  \n',
      output: 'all:\n\tcc -o x x.c  \n',
    },
    { name: 'GNUmakefile', ext: '', file: 'GNUmakefile', input: 'a:\n\techo\n', output: 'a:\n\techo\n' },
    {
      name: "*.mk keeps tabs and a value's trailing space",
      ext: 'mk',
      input: 'SEP = x \nb:\n\ttrue\n',
      output: 'SEP = x \nb:\n\ttrue\n',
    },
    { name: 'other extension-less files are tidied', ext: '', file: 'LICENSE', input: '\tx  \n', output: '  x\n' },
    { name: 'tsv leading tab is an empty column', ext: 'tsv', input: '\ta\tb\n\t\t\n', output: '\ta\tb\n\t\t\n' },
    {
      name: 'patch keeps a final blank context line of one space',
      ext: 'patch',
      input: '@@ -1,2 +1,2 @@\n-a\n+b\n \n',
      output: '@@ -1,2 +1,2 @@\n-a\n+b\n \n',
    },
    { name: 'diff keeps trailing spaces of context', ext: 'diff', input: ' x  \n+y \n\n\n', output: ' x  \n+y \n' },
  ]);
});

describe('JSON from its tokens', () => {
  check([
    {
      name: 'two keys and an empty array',
      ext: 'json',
      input: '{"a":1,"b":[]}',
      output: '{\n  "a": 1,\n  "b": []\n}\n',
      note: 'Formatted JSON',
    },
    {
      name: 'integers beyond 2^53 keep every digit',
      ext: 'json',
      input: '{"id":12345678901234567890}',
      output: '{\n  "id": 12345678901234567890\n}\n',
    },
    {
      name: '1.0 and 1.50 stay as written',
      ext: 'json',
      input: '[1.0,1.50,-0]',
      output: '[\n  1.0,\n  1.50,\n  -0\n]\n',
    },
    {
      name: 'exponents stay as written',
      ext: 'json',
      input: '[1e2,1E+21,5e-7]',
      output: '[\n  1e2,\n  1E+21,\n  5e-7\n]\n',
    },
    {
      name: 'duplicate keys all kept, in order',
      ext: 'json',
      input: '{"b":1,"a":2,"b":3}',
      output: '{\n  "b": 1,\n  "a": 2,\n  "b": 3\n}\n',
    },
    {
      name: 'index-like keys keep their place',
      ext: 'json',
      input: '{"z":0,"1":1}',
      output: '{\n  "z": 0,\n  "1": 1\n}\n',
    },
    {
      name: 'strings kept byte for byte',
      ext: 'json',
      input: '["\\u00e9\\n", "é"]',
      output: '[\n  "\\u00e9\\n",\n  "é"\n]\n',
    },
    {
      name: 'nested with tabs',
      ext: 'json',
      opts: tabs,
      input: '{"a":{"b":[true,null]}}',
      output: '{\n\t"a": {\n\t\t"b": [\n\t\t\ttrue,\n\t\t\tnull\n\t\t]\n\t}\n}\n',
    },
    { name: 'a top-level scalar', ext: 'json', input: ' 5 ', output: '5\n' },
  ]);
  const notJson = 'Tidied whitespace — the JSON did not parse, so it was left as-is';
  it.each([
    ['a comment', '{"a":1} // x\n'],
    ['a byte-order mark', '\ufeff{"a":1}\n'],
    ['a leading zero', '[01]'],
    ['a trailing comma', '[1,]'],
    ['two values', '1 2'],
    ['a raw control character in a string', '["a\tb"]'],
    ['a bad escape', '["\\x"]'],
    ['an unclosed object', '{"a":1'],
    ['a bare word', '[nulll]'],
    ['blank', '  \n'],
  ])('%s is only tidied', (_name, input) => {
    const r = formatText(input, 'json');
    expect(r.note).toBe(notJson);
  });
});

describe('re-indent by brackets', () => {
  const ambiguous = 'Tidied whitespace — bracket nesting looked ambiguous';
  check([
    {
      name: 'blocks and a run of blank lines',
      ext: 'js',
      note: 'Formatted',
      input: 'function f() {\nif (x) {\ny();\n}\n\n\n\nreturn 1;\n}\n',
      output: 'function f() {\n  if (x) {\n    y();\n  }\n\n  return 1;\n}\n',
    },
    {
      name: 'a chained call is one level deeper',
      ext: 'ts',
      input: 'p\n.then(a)\n.catch(b);\n',
      output: 'p\n  .then(a)\n  .catch(b);\n',
    },
    {
      name: 'the line after && is one level deeper',
      ext: 'c',
      input: 'ok = a &&\nb;\nnext();\n',
      output: 'ok = a &&\n  b;\nnext();\n',
    },
    {
      name: 'a continuation that opens a block puts its body two levels in',
      ext: 'js',
      input: 'p\n.then(() => {\nx();\n});\n',
      output: 'p\n  .then(() => {\n    x();\n});\n',
    },
    {
      name: 'case labels and their bodies',
      ext: 'java',
      input: 'switch (x) {\ncase 1:\na();\nbreak;\ndefault:\nb();\n}\n',
      output: 'switch (x) {\n  case 1:\n    a();\n    break;\n  default:\n    b();\n}\n',
    },
    {
      name: 'block comment lines keep their own indent',
      ext: 'c',
      input: 'int f() {\n/*\n   * kept\n   */\nreturn 0;\n}\n',
      output: 'int f() {\n  /*\n   * kept\n   */\n  return 0;\n}\n',
    },
    {
      name: 'a multi-line template literal is copied',
      ext: 'js',
      input: 'const s = `\n   {\n`;\n',
      output: 'const s = `\n   {\n`;\n',
    },
    {
      name: 'a Rust lifetime opens no string',
      ext: 'rs',
      input: "fn f<'a>(x: &'a str) {\nlet c = '{';\n}\n",
      output: "fn f<'a>(x: &'a str) {\n  let c = '{';\n}\n",
    },
    {
      name: 'an apostrophe string ends with its line outside char languages',
      ext: 'js',
      input: "if (a) {\nx = 'it\n}\n",
      output: "if (a) {\n  x = 'it\n}\n",
    },
    { name: 'tabs as indent', ext: 'go', opts: tabs, input: 'func f() {\nx()\n}\n', output: 'func f() {\n\tx()\n}\n' },
    {
      name: 'a raw string opener refuses',
      ext: 'rs',
      input: 'let s = r"{";\n  x  \n',
      output: 'let s = r"{";\n  x\n',
      note: ambiguous,
    },
    {
      name: 'one opening brace too many refuses',
      ext: 'js',
      input: 'f() {\n\tx  \n',
      output: 'f() {\n  x\n',
      note: ambiguous,
    },
    { name: 'a closing brace too many refuses', ext: 'css', input: 'a {}\n}\n', output: 'a {}\n}\n', note: ambiguous },
  ]);
});

describe('re-indent by elements', () => {
  check([
    {
      name: 'nesting, void and self-closing elements, comments and text',
      ext: 'html',
      note: 'Formatted markup',
      input: '<html>\n<head>\n<meta charset="utf-8">\n<!-- <div> -->\n<br/>\n</head>\n<body>\ntext\n</body>\n</html>\n',
      output:
        '<html>\n  <head>\n    <meta charset="utf-8">\n    <!-- <div> -->\n    <br/>\n  </head>\n  <body>\n    text\n  </body>\n</html>\n',
    },
    {
      name: 'a style block keeps its own lines',
      ext: 'html',
      input: '<head>\n<style>\n   a { }\n      </style>\n<title>x</title>\n</head>\n',
      output: '<head>\n  <style>\n   a { }\n      </style>\n  <title>x</title>\n</head>\n',
    },
    {
      name: 'an opening tag spread over lines refuses',
      ext: 'xml',
      input: '<a\n  x="1">\n</a>\n',
      output: '<a\n  x="1">\n</a>\n',
      note: 'Tidied whitespace — markup nesting looked ambiguous',
    },
  ]);
});

describe('line endings', () => {
  it.each([
    ['json', '{"a":1}\r\n', '{\r\n  "a": 1\r\n}\r\n'],
    ['js', 'f() {\r\nx;\r\n}\r\n', 'f() {\r\n  x;\r\n}\r\n'],
    ['txt', 'a  \r\nb\n\r\n', 'a\r\nb\r\n'],
    ['html', '<a>\r\n<b/>\r\n</a>\r\n', '<a>\r\n  <b/>\r\n</a>\r\n'],
  ])('a CRLF %s file keeps CR LF on every line', (ext, input, output) => {
    expect(formatText(input, ext).text).toBe(output);
  });
  it('a file whose first line ends in a bare LF is LF throughout', () => {
    expect(formatText('a\nb\r\n', 'txt').text).toBe('a\nb\r\n');
  });
  it('already formatted text is unchanged', () => {
    expect(formatText('{\r\n  "a": 1\r\n}\r\n', 'json').changed).toBe(false);
  });
});

describe('offering the formatter', () => {
  it.each([
    ['json', true, 'Format — reindent and normalize JSON'],
    ['TSX', true, 'Format — reindent and tidy whitespace'],
    ['svg', true, 'Format — reindent tags and tidy whitespace'],
    ['py', true, 'Format — tidy whitespace (indentation is left alone for this file type)'],
    ['', true, 'Format — tidy whitespace (indentation is left alone for this file type)'],
    ['png', false, 'Format — tidy whitespace (indentation is left alone for this file type)'],
  ])('%s', (ext, can, label) => {
    expect(canFormat(ext)).toBe(can);
    expect(formatLabel(ext)).toBe(label);
  });
});

describe('line endings in the editor', () => {
  it.each([
    ['a\r\nb\r\n', true],
    ['a\nb\r\n', false],
    ['\r\n', true],
    ['\n\r\n', false],
    ['no break', false],
  ])('usesCrlf(%j) is %s', (text, crlf) => {
    expect(usesCrlf(text)).toBe(crlf);
  });

  it('an edited CR LF document joins its lines with CR LF, so saving rewrites no line ending', () => {
    const text = 'one\r\ntwo\r\nthree\r\n';
    const state = EditorState.create({
      doc: text,
      extensions: usesCrlf(text) ? [EditorState.lineSeparator.of('\r\n')] : [],
    });
    const edited = state.update({ changes: { from: 3, insert: ' more' } }).state;
    expect(edited.sliceDoc()).toBe('one more\r\ntwo\r\nthree\r\n');
  });
});
