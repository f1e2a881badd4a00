import { describe, expect, it } from 'vitest';
import {
  buildTree,
  changeGroups,
  discardQuestion,
  groupRows,
  inSection,
  listRows,
  renameSource,
  sectionAt,
  sectionForStatus,
  splitPath,
  stageAllPaths,
  statusGlyph,
  toggledKeys,
  type CNode,
  type ListRow,
} from './changes-tree';
import { entry, statusOf as status } from '../testing/testing';

const change = (path: string, status = 'M') => entry(path, status);

// A tree as nested text: folders end in "/", children indented.
function shape(nodes: CNode[], depth = 0): string[] {
  return nodes.flatMap((n) => [
    `${'  '.repeat(depth)}${n.name}${n.isDir ? `/ (${n.files})` : ''}`,
    ...shape(n.children, depth + 1),
  ]);
}

describe('buildTree', () => {
  it.each([
    ['joins single-folder chains into one row', ['src/a/b/x.ts', 'src/a/b/y.ts'], ['src/a/b/ (2)', '  x.ts', '  y.ts']],
    [
      'joins below a fork, not across it',
      ['src/app/main/m.c', 'src/lib/l.c', 'top.md'],
      ['src/ (2)', '  app/main/ (1)', '    m.c', '  lib/ (1)', '    l.c', 'top.md'],
    ],
    [
      'puts folders before files at every level',
      ['a.txt', 'z/k.txt', 'z/b/c.txt', 'm.txt'],
      ['z/ (2)', '  b/ (1)', '    c.txt', '  k.txt', 'a.txt', 'm.txt'],
    ],
    [
      'sorts in the locale order',
      ['Zeta', 'alpha', 'Beta', 'éclair', 'delta'],
      ['alpha', 'Beta', 'delta', 'éclair', 'Zeta'],
    ],
    ['keeps a repeated path once', ['d/x', 'd/x', 'd/y'], ['d/ (2)', '  x', '  y']],
    [
      'counts a path repeated out of order once',
      ['d/b/1', 'd/a', 'd/b/1', 'd/c'],
      ['d/ (3)', '  b/ (1)', '    1', '  a', '  c'],
    ],
    ['keeps a file and a folder of the same name apart', ['a', 'a/b'], ['a/ (1)', '  b', 'a']],
  ])('%s', (_name, paths, want) => {
    expect(shape(buildTree(paths.map((p) => change(p))))).toEqual(want);
  });

  it('sorts before joining, so a joined folder keeps the place of its first piece', () => {
    // "b/zz" joins to "b/zz" yet still sorts as "b", before "c".
    expect(shape(buildTree(['c/x/1', 'c/y/2', 'b/zz/3'].map((p) => change(p))))[0]).toBe('b/zz/ (1)');
  });

  it('keeps the first entry of a repeated path and the full paths of nodes', () => {
    const first = change('d/x', 'A');
    const [dir] = buildTree([change('d/y'), first, change('d/x', 'D')]);
    expect(dir.children[0].entry).toBe(first);
    expect(dir.children[0].index).toBe(1);
    expect(dir.children[0].path).toBe('d/x');
    const [joined] = buildTree([change('p/q/r/f')]);
    expect([joined.name, joined.path]).toEqual(['p/q/r', 'p/q/r']);
  });

  it('keeps the levels already built when a folder opens or closes', () => {
    const deep = Array.from({ length: 200 }, (_, i) => entry(`gen/d${i % 4}/part/f${String(i).padStart(3, '0')}`, '?'));
    const st = status({ untracked: [entry('top.txt', '?'), ...deep] });
    const dirOf = (rows: ListRow[], name: string) =>
      rows.find((r): r is Extract<ListRow, { kind: 'dir' }> => r.kind === 'dir' && r.node.name === name)!.node;
    const closed = listRows(st, 'tree', new Set());
    const opened = listRows(st, 'tree', new Set(['unstaged:gen']));
    expect(dirOf(opened, 'gen')).toBe(dirOf(closed, 'gen'));
    expect(dirOf(opened, 'gen').files).toBe(200);
    expect(opened.filter((r) => r.kind === 'dir').map((r) => r.depth + ':' + (r as { node: CNode }).node.name)).toEqual(
      ['0:gen', '1:d0/part', '1:d1/part', '1:d2/part', '1:d3/part'],
    );
    const again = listRows(st, 'tree', new Set(['unstaged:gen']));
    expect(dirOf(again, 'd2/part')).toBe(dirOf(opened, 'd2/part'));
  });
});

describe('changeGroups and groupRows', () => {
  const st = status({
    conflicts: [entry('src/c.ts', 'U')],
    staged: [entry('src/lib/a.ts', 'A'), entry('src/lib/b.ts', 'R', 'old/name.ts')],
    unstaged: [entry('src/c.ts', 'M')],
    untracked: [entry('docs/new.md', '?')],
  });
  const groups = changeGroups(st);
  const text = (rows: ListRow[]) =>
    rows.map((r) => {
      if (r.kind === 'group') return `# ${r.group.title} ${r.group.items.length}`;
      if (r.kind === 'empty') return `(${r.text})`;
      if (r.kind === 'dir') return `${r.depth}:${r.key}${r.open ? ' open' : ''}`;
      return `${r.depth}:${r.entry.path}@${r.section}`;
    });

  it('gives each group its sections and folder word', () => {
    expect(groups.map((g) => [g.id, g.title, g.items.map((e, i) => `${e.path}@${sectionAt(g, i)}`)])).toEqual([
      ['conflicts', 'Conflicts', ['src/c.ts@unstaged']],
      ['staged', 'Staged', ['src/lib/a.ts@staged', 'src/lib/b.ts@staged']],
      ['changes', 'Changes', ['src/c.ts@unstaged', 'docs/new.md@untracked']],
    ]);
    expect(changeGroups(status({})).map((g) => g.id)).toEqual(['staged', 'changes']);
  });

  it('opening a folder in one group leaves the same folder closed in another', () => {
    const [conflicts, , changes] = groups;
    const open = new Set(['conflicts:src']);
    expect(text(groupRows(conflicts, 'tree', open))).toEqual(['0:conflicts:src open', '1:src/c.ts@unstaged']);
    expect(text(groupRows(changes, 'tree', open))).toEqual(['0:unstaged:docs', '0:unstaged:src']);
  });

  it('lists the flat layout in status order with the directory part', () => {
    expect(text(groupRows(groups[2], 'flat', new Set()))).toEqual(['0:src/c.ts@unstaged', '0:docs/new.md@untracked']);
    expect(splitPath('src/lib/a.ts')).toEqual({ dir: 'src/lib/', base: 'a.ts' });
    expect(splitPath('top.md')).toEqual({ dir: '', base: 'top.md' });
  });

  it('shows children of open folders only, one level deeper', () => {
    const rows = groupRows(groups[1], 'tree', new Set(['staged:src/lib']));
    expect(text(rows)).toEqual(['0:staged:src/lib open', '1:src/lib/a.ts@staged', '1:src/lib/b.ts@staged']);
  });

  it('keeps the untracked section on tree rows, wherever the sort puts them', () => {
    const g = changeGroups(
      status({ unstaged: [entry('z/m.ts')], untracked: [entry('a/n.ts', '?'), entry('z/a.ts', '?')] }),
    )[1];
    expect(text(groupRows(g, 'tree', new Set(['unstaged:a', 'unstaged:z'])))).toEqual([
      '0:unstaged:a open',
      '1:a/n.ts@untracked',
      '0:unstaged:z open',
      '1:z/a.ts@untracked',
      '1:z/m.ts@unstaged',
    ]);
  });

  it('lists every group with its header and empty text', () => {
    expect(listRows(null, 'tree', new Set())).toEqual([]);
    expect(text(listRows(status({ untracked: [entry('n.txt', '?')] }), 'flat', new Set()))).toEqual([
      '# Staged 0',
      '(Nothing staged)',
      '# Changes 1',
      '0:n.txt@untracked',
    ]);
    expect(text(listRows(st, 'tree', new Set())).filter((t) => t.startsWith('#') || t.startsWith('('))).toEqual([
      '# Conflicts 1',
      '# Staged 2',
      '# Changes 2',
    ]);
    expect(text(listRows(status({}), 'tree', new Set()))).toEqual([
      '# Staged 0',
      '(Nothing staged)',
      '# Changes 0',
      '(No changes)',
    ]);
  });

  it('shows the base name of a rename source', () => {
    expect(renameSource(st.staged[1])).toBe('name.ts');
    expect(renameSource(st.staged[0])).toBeNull();
  });
});

describe('small rules of the list', () => {
  it('stages all through the root only when nothing is conflicted', () => {
    const lists = { unstaged: [entry('a.ts')], untracked: [entry('n.txt', '?')] };
    expect(stageAllPaths(status(lists))).toEqual(['.']);
    expect(stageAllPaths(status({ ...lists, conflicts: [entry('c.ts', 'U')] }))).toEqual(['a.ts', 'n.txt']);
    expect(stageAllPaths(status({ staged: [entry('s.ts')] }))).toEqual([]);
  });

  it.each([
    ['M', 'M', 'modified', 'amber'],
    ['?', '+', 'untracked (new file)', 'green'],
    ['U', 'U', 'conflict', 'red'],
    ['T', 'T', 'typechange', 'blue'],
    ['X', 'X', 'X', 'plain'],
  ])('status %s', (s, glyph, label, tone) => {
    expect(statusGlyph(s)).toEqual({ glyph, label, tone });
  });

  it('toggles a folder key, appending a new one at the end', () => {
    expect(toggledKeys(['staged:a'], 'unstaged:a')).toEqual(['staged:a', 'unstaged:a']);
    expect(toggledKeys(['staged:a', 'unstaged:a'], 'staged:a')).toEqual(['unstaged:a']);
  });

  it('asks by section before a discard', () => {
    expect(discardQuestion('a/b.txt', 'untracked')).toBe('Delete untracked file\n\na/b.txt\n\nThis cannot be undone.');
    expect(discardQuestion('a/b.txt', 'unstaged')).toBe('Discard changes to\n\na/b.txt\n\nThis cannot be undone.');
  });
});

describe('the section of a working file', () => {
  const st = status({
    staged: [entry('s.txt'), entry('both.txt')],
    unstaged: [entry('u.txt'), entry('both.txt')],
    untracked: [entry('n.txt', '?')],
    conflicts: [entry('c.txt', 'U')],
  });

  it.each([
    ['u.txt', 'unstaged'],
    ['c.txt', 'unstaged'],
    ['n.txt', 'untracked'],
    ['s.txt', 'staged'],
    ['both.txt', 'unstaged'],
    ['x', null],
  ] as const)('sectionForStatus(%s) is %s', (path, want) => {
    expect(sectionForStatus(st, path)).toBe(want);
  });

  it('is null before any status is read', () => {
    expect(sectionForStatus(null, 'u.txt')).toBeNull();
  });

  it('a file both staged and changed is in both sections; a conflict counts as unstaged', () => {
    expect([inSection(st, 'both.txt', 'staged'), inSection(st, 'both.txt', 'unstaged')]).toEqual([true, true]);
    expect([inSection(st, 'c.txt', 'unstaged'), inSection(st, 'c.txt', 'staged')]).toEqual([true, false]);
  });
});
