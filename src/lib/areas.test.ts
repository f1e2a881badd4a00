// The page's rooms and the arrows between them, read from the sources: the
// library's modules and the views' <script> blocks. Each room below carries
// the "may use" cell of its row in the page's rooms table of
// docs/architecture.md and the rule that cell states; the table must say
// word for word what is held here, so the plan and the check cannot drift.
// Tests and `testing/` are not held to it.
import { describe, expect, it } from 'vitest';

const raw = (found: Record<string, unknown>) => found as Record<string, string>;
// Every module and view of the library, by its path relative to this folder.
const TEXTS = raw(
  import.meta.glob(['./**/*.ts', './**/*.svelte', '!./**/*.test.ts', '!./testing/**'], {
    query: '?raw',
    import: 'default',
    eager: true,
  }),
);
const FILES = Object.keys(TEXTS).map((k) => k.slice(2));
const DOC = Object.values(
  raw(import.meta.glob('../../docs/architecture.md', { query: '?raw', import: 'default', eager: true })),
)[0];

const AREAS = ['repos', 'worktree', 'history', 'branches', 'sync', 'editor', 'search', 'prs'];

// `spec` seen from `file`, as a path relative to this folder: the module
// itself where one is there (a view, a `.ts` named without its extension).
function resolveFrom(file: string, spec: string): string {
  const parts = file.split('/').slice(0, -1);
  for (const piece of spec.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece !== '.') parts.push(piece);
  }
  const path = parts.join('/');
  return FILES.includes(path) || !FILES.includes(`${path}.ts`) ? path : `${path}.ts`;
}

// The code of a source: a view's <script> blocks, a module whole.
const codeOf = (file: string) =>
  file.endsWith('.svelte')
    ? [...TEXTS[`./${file}`].matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join('\n')
    : TEXTS[`./${file}`];

// The relative imports of a source, resolved: `import … from`, `export … from`,
// a bare `import '…'`, and a module loaded later with `import('…')`.
function importsOf(file: string): string[] {
  const code = codeOf(file);
  const specs = [
    ...code.matchAll(/(?:^|\n)\s*(?:import|export)\b[^'"`;]*?\bfrom\s+['"](\.[^'"]+)['"]/g),
    ...code.matchAll(/(?:^|\n)\s*import\s+['"](\.[^'"]+)['"]/g),
    ...code.matchAll(/\bimport\(\s*['"](\.[^'"]+)['"]\s*\)/g),
  ];
  return specs.map((m) => resolveFrom(file, m[1]));
}

const top = (file: string) => file.split('/')[0];
const areaOf = (file: string) => (AREAS.includes(top(file)) ? top(file) : null);
const isSlice = (file: string) => areaOf(file) !== null && file.endsWith('/slice.svelte.ts');
// Every `.svelte.ts` of an area but its slice holds actions.
const isAction = (file: string) => areaOf(file) !== null && file.endsWith('.svelte.ts') && !isSlice(file);
// An area's plain modules: its pure logic.
const isPlain = (file: string) => areaOf(file) !== null && file.endsWith('.ts') && !file.endsWith('.svelte.ts');
const under = (dir: string) => (file: string) => file.startsWith(`${dir}/`);
const inAny = (file: string, ...dirs: string[]) => dirs.some((d) => under(d)(file));
// The area a view belongs to (`components/<area>/`), if its folder is one.
const viewArea = (file: string) => {
  const folder = file.split('/')[1];
  return AREAS.includes(folder) ? folder : null;
};
const isKitView = under('components/kit');
const isView = (file: string) => under('components')(file) && !isKitView(file) && file.split('/').length > 2;

interface Room {
  /** The room's cell in the rooms table. */
  room: string;
  /** Its "may use" cell, word for word. */
  uses: string;
  holds: (file: string) => boolean;
  mayUse: (file: string, dep: string) => boolean;
}

const ROOMS: Room[] = [
  {
    room: '`src/lib/core/`',
    uses: 'nothing of the page',
    holds: under('core'),
    mayUse: (_, dep) => under('core')(dep),
  },
  {
    room: '`src/lib/store/`',
    uses: "core, kit, the areas' plain modules; `src/lib/store/state.svelte.ts` also the areas' slices, which its factory composes into `RepoView`",
    holds: under('store'),
    mayUse: (file, dep) =>
      inAny(dep, 'store', 'core', 'kit') || isPlain(dep) || (file === 'store/state.svelte.ts' && isSlice(dep)),
  },
  {
    room: '`src/lib/kit/`',
    uses: 'core',
    holds: under('kit'),
    mayUse: (_, dep) => inAny(dep, 'kit', 'core'),
  },
  {
    room: '`src/lib/diff/`',
    uses: 'core, kit',
    holds: under('diff'),
    mayUse: (_, dep) => inAny(dep, 'diff', 'core', 'kit'),
  },
  {
    room: '`src/lib/<area>/`',
    uses: "store, core, kit, diff, another area's plain modules; never another area's actions or slice. Its plain modules use no actions; its slice only `src/lib/core/types.ts` and `src/lib/kit/latest.ts`",
    holds: (file) => areaOf(file) !== null,
    mayUse: (file, dep) => {
      if (isSlice(file)) return dep === 'core/types.ts' || dep === 'kit/latest.ts';
      if (isPlain(file) && isAction(dep)) return false;
      return areaOf(dep) === areaOf(file) || inAny(dep, 'store', 'core', 'kit', 'diff') || isPlain(dep);
    },
  },
  {
    room: '`src/lib/boot.svelte.ts`, `src/lib/store.svelte.ts`',
    uses: "store, every area's actions",
    holds: (file) => file === 'boot.svelte.ts' || file === 'store.svelte.ts',
    mayUse: (_, dep) => under('store')(dep) || isAction(dep),
  },
  {
    room: '`src/lib/components/kit/`',
    uses: 'kit views, kit, diff, `src/lib/core/types.ts`; never the store or an area: what a kit view shows comes in as props',
    holds: isKitView,
    mayUse: (_, dep) => inAny(dep, 'components/kit', 'kit', 'diff') || dep === 'core/types.ts',
  },
  {
    room: '`src/lib/components/<area>/`',
    uses: "any view; store and the store module `src/lib/store.svelte.ts`; their own area's actions, another area's only through the store module; any area's plain modules; kit, diff, `src/lib/core/types.ts`, `src/lib/core/shell.ts` (the window's own calls); never a slice, `src/lib/core/api.ts` or `src/lib/core/bridge.ts`",
    holds: isView,
    mayUse: (file, dep) =>
      inAny(dep, 'components', 'store', 'kit', 'diff') ||
      ['store.svelte.ts', 'core/types.ts', 'core/shell.ts'].includes(dep) ||
      isPlain(dep) ||
      (isAction(dep) && areaOf(dep) === viewArea(file)),
  },
];

// The "may use" cell of each row of the page's rooms table.
function tableOfThePage(doc: string): Record<string, string> {
  const section = doc.split('\n### The page\n')[1]?.split('\n#')[0] ?? '';
  const rows: Record<string, string> = {};
  for (const line of section.split('\n')) {
    const cells = line.split(' | ');
    if (!line.startsWith('| `') || cells.length !== 3) continue;
    rows[cells[0].slice(2)] = cells[2].replace(/ \|$/, '');
  }
  return rows;
}

describe('the page rooms', () => {
  it('every module and view of the library is in exactly one room', () => {
    const placed = FILES.map((file) => [file, ROOMS.filter((r) => r.holds(file)).map((r) => r.room)] as const);
    expect(placed.filter(([, rooms]) => rooms.length !== 1)).toEqual([]);
  });

  it.each(ROOMS.map((r) => [r.room, r] as const))('%s uses only what its row allows', (_, room) => {
    const wrong = FILES.filter(room.holds).flatMap((file) =>
      importsOf(file)
        .filter((dep) => !room.mayUse(file, dep))
        .map((dep) => `${file} -> ${dep}`),
    );
    expect(wrong).toEqual([]);
  });

  it('the rooms table of docs/architecture.md says what this check holds, row for row', () => {
    expect(tableOfThePage(DOC)).toEqual(Object.fromEntries(ROOMS.map((r) => [r.room, r.uses])));
  });

  it('every relative import names a module the check reads', () => {
    const lost = FILES.flatMap((file) =>
      importsOf(file)
        .filter((dep) => !FILES.includes(dep))
        .map((dep) => `${file} -> ${dep}`),
    );
    expect(lost).toEqual([]);
  });

  it('no module imports itself back through others', () => {
    const circles: string[] = [];
    const done = new Set<string>();
    const walk = (file: string, path: string[]) => {
      const at = path.indexOf(file);
      if (at >= 0) {
        circles.push([...path.slice(at), file].join(' -> '));
        return;
      }
      if (done.has(file) || !FILES.includes(file)) return;
      for (const dep of importsOf(file)) walk(dep, [...path, file]);
      done.add(file);
    };
    for (const file of FILES) walk(file, []);
    expect(circles).toEqual([]);
  });

  it('the reader finds imports and rows (a check that reads nothing would pass anything)', () => {
    expect(importsOf('boot.svelte.ts')).toContain('repos/repos.svelte.ts');
    expect(importsOf('sync/sync.svelte.ts')).toContain('store/frame.svelte.ts');
    expect(importsOf('components/editor/codemirror-lazy.ts')).toContain('components/editor/codemirror.ts');
    // A view's imports, one spread over several lines, one of its module script, one loaded later.
    expect(importsOf('components/editor/Viewer.svelte')).toEqual(
      expect.arrayContaining(['editor/editor.svelte.ts', 'components/kit/Icon.svelte', 'store.svelte.ts']),
    );
    expect(importsOf('components/kit/FileDiffList.svelte')).toContain('diff/file-rows.ts');
    expect(importsOf('components/frame/views.ts')).toContain('components/editor/Viewer.svelte');
    expect(FILES.filter(isView).length).toBeGreaterThan(20);
    expect(Object.keys(tableOfThePage(DOC))).toHaveLength(ROOMS.length);
    // A rule is no rule if it lets the wrong arrow through.
    const views = ROOMS.find((r) => r.holds('components/editor/Viewer.svelte'))!;
    expect(views.mayUse('components/editor/Viewer.svelte', 'core/api.ts')).toBe(false);
    expect(views.mayUse('components/editor/Viewer.svelte', 'worktree/worktree.svelte.ts')).toBe(false);
    expect(views.mayUse('components/editor/Viewer.svelte', 'editor/slice.svelte.ts')).toBe(false);
    const kit = ROOMS.find((r) => r.holds('components/kit/Avatar.svelte'))!;
    expect(kit.mayUse('components/kit/Avatar.svelte', 'store.svelte.ts')).toBe(false);
  });
});
