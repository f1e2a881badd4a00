// Quick open's matching: a fuzzy score of a path against a few typed
// characters, and the best few paths of a whole tree.
import type { TreeFile } from '../core/types';

export const LIMIT = 60;

export interface Match {
  path: string;
  score: number;
  /** Indices in `path` (UTF-16 units) of the matched characters. */
  hits: number[];
}

// Lower case that keeps every character at its index: a character whose
// lower case is longer ("İ" gives "i" and a combining dot) keeps its first
// units, so the indices found in the result are indices in the path.
export function lowerInPlace(text: string): string {
  const plain = text.toLowerCase();
  if (plain.length === text.length) return plain;
  let out = '';
  for (const ch of text) {
    const l = ch.toLowerCase();
    out += l.length === ch.length ? l : l.length > ch.length ? l.slice(0, ch.length) : ch;
  }
  return out;
}

/** The typed text as `fuzzy` takes it: trimmed, lower-cased, no white space inside. */
export function normaliseQuery(typed: string): string {
  return lowerInPlace(typed.trim()).replace(/\s+/gu, '');
}

// A path prepared once per tree: its lower case, where its file name starts
// and its length in characters.
export interface Candidate {
  path: string;
  lower: string;
  nameStart: number;
  length: number;
}

function charCount(s: string): number {
  let n = s.length;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) n--;
  }
  return n;
}

export function candidate(path: string): Candidate {
  return { path, lower: lowerInPlace(path), nameStart: path.lastIndexOf('/') + 1, length: charCount(path) };
}

const BOUNDARY = '/-_. ';

function isCapital(c: number): boolean {
  return c >= 65 && c <= 90;
}

// The score of one prepared path, or null when some query character is not
// found after the previous one. `hits` collects the matched indices.
function scoreOf(c: Candidate, q: string, hits: number[] | null): number | null {
  if (q === '') return 0;
  const { path, lower, nameStart } = c;
  let i = 0;
  let run = 0;
  let score = 0;
  let matched = false;
  for (const ch of q) {
    const found = lower.indexOf(ch, i);
    if (found < 0) return null;
    if (found === i && matched) {
      run += 1;
      score += 8 + 2 * run;
    } else {
      run = 0;
      if (found === 0 || BOUNDARY.includes(path[found - 1])) score += 7;
      else if (isCapital(path.charCodeAt(found))) score += 4;
      else score += 1;
    }
    if (found >= nameStart) score += 3;
    hits?.push(found);
    matched = true;
    i = found + ch.length;
  }
  return score - 0.05 * c.length;
}

/** The match of `path` against a normalised query, or null. */
export function fuzzy(path: string, q: string): Match | null {
  const hits: number[] = [];
  const score = scoreOf(candidate(path), q, hits);
  return score === null ? null : { path, score, hits };
}

// One collator for every comparison: making one is far dearer than using it.
const collator = new Intl.Collator();

export interface Ranked {
  matches: Match[];
  /** The number of candidates (files that are not folders). */
  total: number;
}

// The candidates of a tree, prepared on first use and kept while the tree
// is the same list.
let preparedFor: readonly TreeFile[] | null = null;
let prepared: Candidate[] = [];

export function candidatesOf(tree: readonly TreeFile[]): Candidate[] {
  if (tree !== preparedFor) {
    prepared = [];
    for (const t of tree) if (!t.is_dir) prepared.push(candidate(t.path));
    preparedFor = tree;
  }
  return prepared;
}

// Whether a scored path ranks before another: higher score, then path order.
function before(sa: number, pa: string, sb: number, pb: string): boolean {
  return sa !== sb ? sa > sb : collator.compare(pa, pb) < 0;
}

/** The best `limit` matches of the query, best first, by a bounded selection. */
export function rank(cands: readonly Candidate[], q: string, limit = LIMIT): Match[] {
  // Kept sorted, best first; a path that does not beat the last is skipped
  // without touching the list.
  const scores: number[] = [];
  const kept: Candidate[] = [];
  for (const c of cands) {
    const s = scoreOf(c, q, null);
    if (s === null) continue;
    const n = kept.length;
    if (n === limit && !before(s, c.path, scores[n - 1], kept[n - 1].path)) continue;
    let at = n === limit ? n - 1 : n;
    while (at > 0 && before(s, c.path, scores[at - 1], kept[at - 1].path)) {
      scores[at] = scores[at - 1];
      kept[at] = kept[at - 1];
      at--;
    }
    scores[at] = s;
    kept[at] = c;
  }
  return kept.map((c, k) => {
    const hits: number[] = [];
    scoreOf(c, q, hits);
    return { path: c.path, score: scores[k], hits };
  });
}

export interface Part {
  text: string;
  bold: boolean;
}

/** A path cut into runs of matched and unmatched characters. */
export function parts(path: string, hits: readonly number[]): Part[] {
  const out: Part[] = [];
  const matched = new Set(hits);
  // Steps by character, so a matched character of two units stays whole.
  const step = (at: number) => (path.codePointAt(at)! > 0xffff ? 2 : 1);
  let k = 0;
  while (k < path.length) {
    const bold = matched.has(k);
    let j = k + step(k);
    while (j < path.length && matched.has(j) === bold) j += step(j);
    out.push({ text: path.slice(k, j), bold });
    k = j;
  }
  return out;
}
