// The page's layer rule, read from the sources: no area's action module
// imports another area's, and nothing below the areas (store, core, kit,
// diff) imports an area's actions. `boot` and the central store module are
// the only ones that take every area.
import { describe, expect, it } from 'vitest';

// Every source of the library, by its path relative to this folder.
const TEXTS = import.meta.glob(['./**/*.ts', '!./**/*.test.ts', '!./testing/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;
const FILES = Object.keys(TEXTS).map((k) => k.slice(2));

const AREAS = ['repos', 'worktree', 'history', 'branches', 'sync', 'editor', 'search', 'prs'];
const BELOW = ['store', 'core', 'kit', 'diff'];

const sources = (dir: string) => FILES.filter((f) => f.startsWith(`${dir}/`));

// `spec` seen from `file`, as a path relative to this folder.
function resolveFrom(file: string, spec: string): string {
  const parts = file.split('/').slice(0, -1);
  for (const piece of spec.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece !== '.') parts.push(piece);
  }
  return parts.join('/');
}

// The library files a source imports.
function importsOf(file: string): string[] {
  const out: string[] = [];
  const text = TEXTS[`./${file}`];
  for (const m of text.matchAll(/(?:^|\n)\s*(?:import|export)[^'"]*?from\s+['"](\.[^'"]+)['"]/g)) {
    out.push(`${resolveFrom(file, m[1])}.ts`);
  }
  // A module loaded later is an import all the same.
  for (const m of text.matchAll(/\bimport\(\s*['"](\.[^'"]+)['"]\s*\)/g)) out.push(`${resolveFrom(file, m[1])}.ts`);
  return out;
}

const areaOf = (file: string) => file.split('/')[0];
// An area's state-only part of the repository view is no action module.
const isActionModule = (file: string) =>
  AREAS.includes(areaOf(file)) && file.endsWith('.svelte.ts') && !file.endsWith('/slice.svelte.ts');

describe('the layer rule', () => {
  it('no area action module imports another area action module', () => {
    const wrong: string[] = [];
    for (const area of AREAS) {
      for (const file of sources(area).filter(isActionModule)) {
        for (const dep of importsOf(file)) {
          if (isActionModule(dep) && areaOf(dep) !== area) wrong.push(`${file} -> ${dep}`);
        }
      }
    }
    expect(wrong).toEqual([]);
  });

  it('store, core, kit and diff import no area actions', () => {
    const wrong = BELOW.flatMap((dir) =>
      sources(dir).flatMap((file) =>
        importsOf(file)
          .filter(isActionModule)
          .map((dep) => `${file} -> ${dep}`),
      ),
    );
    expect(wrong).toEqual([]);
  });

  it("an area's slice holds state only: it imports nothing but the core's types and the kit's turns", () => {
    const slices = AREAS.flatMap((a) => sources(a)).filter((f) => f.endsWith('/slice.svelte.ts'));
    expect(slices.length).toBeGreaterThan(0);
    const state = ['core/types.ts', 'kit/latest.ts'];
    for (const file of slices) expect(importsOf(file).filter((d) => !state.includes(d))).toEqual([]);
  });

  it('no library module imports itself back through others', () => {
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

  it('the reader finds imports (a check that reads nothing would pass anything)', () => {
    expect(importsOf('boot.svelte.ts')).toContain('repos/repos.svelte.ts');
    expect(importsOf('sync/sync.svelte.ts')).toContain('store/frame.svelte.ts');
    expect(importsOf('components/editor/codemirror-lazy.ts')).toContain('components/editor/codemirror.ts');
  });
});
