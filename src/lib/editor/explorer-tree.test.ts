import { describe, expect, it } from 'vitest';
import type { TreeFile } from '../core/types';
import {
  buildExplorerTree,
  explorerRow,
  explorerRows,
  explorerTreeFor,
  filterExplorer,
  type ExplorerTree,
} from './explorer-tree';

const f = (path: string, status = 'clean', extra: Partial<TreeFile> = {}): TreeFile => ({
  path,
  status,
  ignored: false,
  is_dir: false,
  ...extra,
});
const ign = (path: string, isDir = false): TreeFile => f(path, 'clean', { ignored: true, is_dir: isDir });

// The visible rows as text: indent, name, "/" for a folder ("/!" for a
// bulk-ignored one), "v" when open, the count, "*" for changes.
function show(t: ExplorerTree, filter: string, open: string[] = []): string[] {
  const fl = filterExplorer(t, filter);
  const set = new Set(open);
  return [...explorerRows(t, fl, set)].map((i) => {
    const r = explorerRow(t, fl, set, i);
    const n = r.node;
    const kind = n.isBulkIgnored ? '/!' : n.isDir ? (r.open ? '/v' : '/') : '';
    const count = n.isDir && !n.isBulkIgnored ? ` ${r.files}` : '';
    return `${'  '.repeat(r.depth)}${n.name}${kind}${count}${r.changed ? ' *' : ''}`;
  });
}

const SAMPLE: TreeFile[] = [
  f('README.md'),
  f('build', 'clean', { ignored: true, is_dir: true }),
  f('src/app.ts', 'M'),
  f('src/lib/a.ts'),
  f('src/lib/b.ts', '?'),
  ign('src/local.env'),
  f('zeta/x.txt'),
];

describe('explorer tree builds', () => {
  const cases: [string, TreeFile[], boolean, string[], string, string[], string[]][] = [
    [
      'folders first, closed, with counts and changes',
      SAMPLE,
      true,
      [],
      '',
      [],
      ['build/!', 'src/ 4 *', 'zeta/ 1', 'README.md'],
    ],
    [
      'open folders list their children one level deeper',
      SAMPLE,
      true,
      [],
      '',
      ['src', 'src/lib'],
      [
        'build/!',
        'src/v 4 *',
        '  lib/v 2 *',
        '    a.ts',
        '    b.ts *',
        '  app.ts *',
        '  local.env',
        'zeta/ 1',
        'README.md',
      ],
    ],
    [
      'ignored entries hidden: the bulk folder and the ignored file go, counts follow',
      SAMPLE,
      false,
      [],
      '',
      ['src'],
      ['src/v 3 *', '  lib/ 2 *', '  app.ts *', 'zeta/ 1', 'README.md'],
    ],
    [
      'a filter opens every kept folder and counts only what it keeps',
      SAMPLE,
      true,
      [],
      '  LIB/ ',
      [],
      ['src/v 2 *', '  lib/v 2 *', '    a.ts', '    b.ts *'],
    ],
    [
      'a filter that matches a folder name alone keeps nothing below other folders',
      SAMPLE,
      true,
      [],
      'zeta',
      [],
      ['zeta/v 1', '  x.txt'],
    ],
    [
      'a bulk-ignored folder is a leaf even when its path is open',
      SAMPLE,
      true,
      [],
      '',
      ['build'],
      ['build/!', 'src/ 4 *', 'zeta/ 1', 'README.md'],
    ],
    [
      'a pending folder is listed and opens like any other',
      SAMPLE,
      true,
      ['src/new/deeper', 'docs/'],
      '',
      ['src', 'src/new', 'docs'],
      [
        'build/!',
        'docs/v 0',
        'src/v 4 *',
        '  lib/ 2 *',
        '  new/v 0',
        '    deeper/ 0',
        '  app.ts *',
        '  local.env',
        'zeta/ 1',
        'README.md',
      ],
    ],
    [
      'a filter keeps a pending folder by its own path',
      SAMPLE,
      true,
      ['src/newthing'],
      'newth',
      [],
      ['src/v 0', '  newthing/v 0'],
    ],
    [
      'regex characters in the filter are plain text',
      [f('a.b/x.ts'), f('axb/y.ts'), f('c/(x)+.ts'), f('d/[id].ts')],
      true,
      [],
      'a.b',
      [],
      ['a.b/v 1', '  x.ts'],
    ],
    [
      'names with *?[] are names',
      [f('routes/[id].ts', 'M'), f('routes/*.glob'), f('routes/a?.ts'), f('routes/i.ts')],
      true,
      [],
      '[id]',
      [],
      ['routes/v 1 *', '  [id].ts *'],
    ],
    ['a filter that matches nothing leaves no rows', SAMPLE, true, [], 'nothing-like-this', [], []],
    ['an all-ignored tree with ignored hidden has no rows', [ign('a.log'), ign('out', true)], false, [], '', [], []],
  ];
  it.each(cases)('%s', (_name, tree, showIgnored, pending, filter, open, rows) => {
    expect(show(buildExplorerTree(tree, showIgnored, pending), filter, open)).toEqual(rows);
  });

  it('orders by collation ignoring case and accents, equal names keeping byte order', () => {
    // Byte order, as the core sends it.
    const tree = [f('B.txt'), f('Readme'), f('a.txt'), f('e'), f('readme'), f('É'), f('é'), f('Ab/x'), f('ab/y')];
    const t = buildExplorerTree(tree, true, []);
    expect(t.root.children.map((n) => n.path)).toEqual([
      'Ab',
      'ab',
      'a.txt',
      'B.txt',
      'e',
      'É',
      'é',
      'Readme',
      'readme',
    ]);
  });

  it('registers a bulk-ignored folder as the folder of its path and keeps it a leaf with no files', () => {
    const t = buildExplorerTree([ign('node_modules', true), f('src/a.ts')], true, ['node_modules/pkg']);
    const bulk = t.root.children.find((n) => n.path === 'node_modules')!;
    expect(bulk).toMatchObject({ isDir: true, isBulkIgnored: true, ignored: true, status: 'clean', files: 0 });
    // The pending folder went inside it rather than making a second "node_modules".
    expect(t.root.children.filter((n) => n.name === 'node_modules')).toHaveLength(1);
    expect(t.root.files).toBe(1);
  });

  it('keeps a folder and a file of the same name apart', () => {
    // A file replaced by a folder: the deleted file and the new folder both listed.
    const t = buildExplorerTree([f('a', 'D'), f('a/b.ts', '?')], true, []);
    expect(show(t, '', ['a'])).toEqual(['a/v 1 *', '  b.ts *', 'a *']);
  });

  it('builds 100,000 entries into the expected shape', () => {
    const tree: TreeFile[] = [];
    for (let d = 0; d < 1000; d++)
      for (let k = 0; k < 100; k++)
        tree.push(
          f(
            `top${d % 20}/sub${String(d).padStart(4, '0')}/file_${String(k).padStart(3, '0')}.ts`,
            k === 7 ? 'M' : 'clean',
          ),
        );
    tree.sort((a, b) => (a.path < b.path ? -1 : 1));
    const t = buildExplorerTree(tree, true, []);
    expect(t.order).toHaveLength(100_000 + 1000 + 20);
    expect(t.root.files).toBe(100_000);
    expect(t.root.children).toHaveLength(20);
    expect(t.root.children.every((n) => n.files === 5000 && n.changed)).toBe(true);
    // Closed: the top folders alone; one open folder adds its 50 children.
    expect(explorerRows(t, null, new Set())).toHaveLength(20);
    expect(explorerRows(t, null, new Set(['top3']))).toHaveLength(70);
    const fl = filterExplorer(t, 'file_007')!;
    expect(explorerRows(t, fl, new Set())).toHaveLength(1000 + 1000 + 20);
    expect(explorerRow(t, fl, new Set(), explorerRows(t, fl, new Set())[0]).files).toBe(50);
  });

  it('answers the last build again for the same list, toggle and pending folders, and builds anew otherwise', () => {
    const tree = [f('a/x.ts')];
    const first = explorerTreeFor(tree, true, ['p']);
    expect(explorerTreeFor(tree, true, ['p'])).toBe(first);
    expect(explorerTreeFor(tree, true, ['q'])).not.toBe(first);
    expect(explorerTreeFor([...tree], true, ['q'])).not.toBe(explorerTreeFor(tree, true, ['q']));
    expect(explorerTreeFor(tree, false, ['q']).root.children.map((n) => n.path)).toEqual(['a', 'q']);
  });
});
