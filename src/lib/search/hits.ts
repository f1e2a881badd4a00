// The search panel's logic: hits grouped by file into list rows, and the
// page's own highlighting of the matches in a hit's text.
import type { GrepHit } from '../core/types';

export interface GrepOptions {
  caseSensitive: boolean;
  regex: boolean;
  wholeWord: boolean;
}

export interface Group {
  path: string;
  /** Index of the group's first hit in the answer. */
  first: number;
  count: number;
}

/** Consecutive hits of the same path, in the answer's order. */
export function groupHits(hits: readonly GrepHit[]): Group[] {
  const groups: Group[] = [];
  for (let i = 0; i < hits.length; i++) {
    const last = groups[groups.length - 1];
    if (last && last.path === hits[i].path) last.count++;
    else groups.push({ path: hits[i].path, first: i, count: 1 });
  }
  return groups;
}

export type HitRow =
  { kind: 'head'; group: Group; open: boolean } | { kind: 'hit'; hit: GrepHit; index: number; head: number };

// The list's rows: each group's header, then its hits unless collapsed.
// A hit row carries the row index of its header, for the pinned header.
export function hitRows(hits: readonly GrepHit[], groups: readonly Group[], collapsed: ReadonlySet<string>): HitRow[] {
  const rows: HitRow[] = [];
  for (const group of groups) {
    const open = !collapsed.has(group.path);
    const head = rows.length;
    rows.push({ kind: 'head', group, open });
    if (!open) continue;
    for (let i = group.first; i < group.first + group.count; i++)
      rows.push({ kind: 'hit', hit: hits[i], index: i, head });
  }
  return rows;
}

export interface Segment {
  text: string;
  mark: boolean;
}

const SPECIAL = /[.*+?^${}()|[\]\\]/g;

// A letter, digit or "_" of any script: what git's expressions take for a
// word character under C.UTF-8. JavaScript's \b knows ASCII words only.
const WORD = '[\\p{Alphabetic}\\p{Nd}_]';

function compiled(source: string, flags: string): RegExp | null {
  try {
    return new RegExp(source, flags);
  } catch {
    return null;
  }
}

/** The page's regular expression for a search, or null when it does not compile. */
export function highlightPattern(query: string, opts: GrepOptions): RegExp | null {
  if (query === '') return null;
  let source = opts.regex ? query : query.replace(SPECIAL, '\\$&');
  // As the core asks git: no word character right before or after the match.
  if (opts.wholeWord) source = `(?<!${WORD})(?:${source})(?!${WORD})`;
  const flags = opts.caseSensitive ? 'g' : 'gi';
  // "u": code points and Unicode case folding, as git has them. An
  // expression that only the older syntax reads keeps it, but for a whole
  // word, which needs the Unicode classes.
  return compiled(source, flags + 'u') ?? (opts.wholeWord ? null : compiled(source, flags));
}

/** The text cut into plain parts and matches, left to right. */
export function segments(text: string, re: RegExp | null): Segment[] {
  if (!re) return [{ text, mark: false }];
  const out: Segment[] = [];
  re.lastIndex = 0;
  let at = 0;
  for (;;) {
    const m = re.exec(text);
    // An empty match ends the walk: the rest shows plain.
    if (!m || m[0] === '') break;
    if (m.index > at) out.push({ text: text.slice(at, m.index), mark: false });
    out.push({ text: m[0], mark: true });
    at = m.index + m[0].length;
  }
  if (at < text.length || out.length === 0) out.push({ text: text.slice(at), mark: false });
  return out;
}

// A row longer than this to highlight makes the rest of its search plain:
// the user's pattern runs in the page's engine, where a pattern such as
// (a+)+b can take seconds on one line.
export const HIGHLIGHT_BUDGET_MS = 50;

export interface Highlighter {
  segments(text: string): Segment[];
  /** True once a row took too long: every text shows plain from then on. */
  readonly plain: boolean;
}

/** Highlighting for one search, timed per row with `now`. */
export function highlighter(
  query: string,
  opts: GrepOptions,
  now: () => number = () => performance.now(),
  budget = HIGHLIGHT_BUDGET_MS,
): Highlighter {
  const re = highlightPattern(query, opts);
  let plain = re === null;
  return {
    get plain() {
      return plain;
    },
    segments(text) {
      if (plain) return [{ text, mark: false }];
      const start = now();
      const out = segments(text, re);
      if (now() - start > budget) {
        plain = true;
        return [{ text, mark: false }];
      }
      return out;
    },
  };
}

/** The option row's count: "3 in 1 file", "5 in 2 files". */
export function countText(hits: number, files: number): string {
  return `${hits} in ${files} file${files === 1 ? '' : 's'}`;
}
