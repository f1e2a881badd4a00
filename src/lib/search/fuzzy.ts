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

// A path as the ranking reads it; its lower case and its length in
// characters are made the first time a query needs them, once per tree.
export interface Candidate {
  path: string;
  lower?: string;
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
  return { path, nameStart: path.lastIndexOf('/') + 1, length: -1 };
}

const BOUNDARY = '/-_. ';

function isCapital(c: number): boolean {
  return c >= 65 && c <= 90;
}

// The score of one path, or null when some query character is not found
// after the previous one. `hits` collects the matched indices.
function scoreOf(c: Candidate, q: string, hits: number[] | null): number | null {
  if (q === '') return 0;
  const path = c.path;
  const lower = (c.lower ??= lowerInPlace(path));
  const nameStart = c.nameStart;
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
  if (c.length < 0) c.length = charCount(path);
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

// The `limit`-th highest of the scores (the lowest score that still makes
// the cut), by a small heap of the best seen.
function cutOff(scores: readonly number[], limit: number): number {
  const heap: number[] = [];
  const swap = (a: number, b: number) => ([heap[a], heap[b]] = [heap[b], heap[a]]);
  for (const s of scores) {
    if (heap.length < limit) {
      heap.push(s);
      for (let k = heap.length - 1; k > 0 && heap[(k - 1) >> 1] > heap[k]; k = (k - 1) >> 1) swap(k, (k - 1) >> 1);
    } else if (s > heap[0]) {
      heap[0] = s;
      for (let k = 0; ;) {
        const l = 2 * k + 1;
        let m = k;
        if (l < limit && heap[l] < heap[m]) m = l;
        if (l + 1 < limit && heap[l + 1] < heap[m]) m = l + 1;
        if (m === k) break;
        swap(m, k);
        k = m;
      }
    }
  }
  return heap[0];
}

// The best `limit` of the paths that match, and every path that matches.
// Scores are compared as numbers first; the locale-aware path order, which
// costs far more, is asked only among the paths that make the cut and the
// ties at its edge.
function select(cands: readonly Candidate[], q: string, limit: number): { top: Match[]; matches: Candidate[] } {
  const matches: Candidate[] = [];
  const scores: number[] = [];
  for (const c of cands) {
    const s = scoreOf(c, q, null);
    if (s === null) continue;
    matches.push(c);
    scores.push(s);
  }
  const order = (a: number, b: number) => scores[b] - scores[a] || collator.compare(matches[a].path, matches[b].path);
  let chosen: number[];
  if (matches.length <= limit) {
    chosen = matches.map((_, k) => k).sort(order);
  } else {
    const cut = cutOff(scores, limit);
    const above: number[] = [];
    const edge: number[] = [];
    for (let k = 0; k < scores.length; k++) {
      if (scores[k] > cut) above.push(k);
      else if (scores[k] === cut) edge.push(k);
    }
    above.sort(order);
    chosen = above.concat(firstByPath(edge, matches, limit - above.length));
  }
  const top = chosen.map((k) => {
    const hits: number[] = [];
    scoreOf(matches[k], q, hits);
    return { path: matches[k].path, score: scores[k], hits };
  });
  return { top, matches };
}

// The first `n` of the given places in path order: a place that does not
// come before the last one kept is skipped without touching the list.
function firstByPath(places: readonly number[], cands: readonly Candidate[], n: number): number[] {
  const kept: number[] = [];
  for (const k of places) {
    const path = cands[k].path;
    const size = kept.length;
    if (size === n && collator.compare(path, cands[kept[size - 1]].path) >= 0) continue;
    let at = size === n ? size - 1 : size;
    while (at > 0 && collator.compare(path, cands[kept[at - 1]].path) < 0) {
      kept[at] = kept[at - 1];
      at--;
    }
    kept[at] = k;
  }
  return kept;
}

/** The best `limit` matches of the query, best first. */
export function rank(cands: readonly Candidate[], q: string, limit = LIMIT): Match[] {
  return select(cands, q, limit).top;
}

const KEPT = 12;

// The files of one tree, ranked query after query. A path that matches a
// query matches every query it starts with, so the next keystroke scans
// only the matches of the query before it; a query typed before (a
// backspace, a palette opened again) comes back as it was.
export class PathIndex {
  readonly candidates: Candidate[] = [];
  private known: { q: string; matches: Candidate[]; top: Match[] }[] = [];

  constructor(tree: readonly TreeFile[]) {
    for (const t of tree) if (!t.is_dir) this.candidates.push(candidate(t.path));
  }

  get total(): number {
    return this.candidates.length;
  }

  rank(q: string): Match[] {
    let found = this.known.find((k) => k.q === q);
    if (!found) {
      let base: (typeof this.known)[number] | undefined;
      for (const k of this.known) if (q.startsWith(k.q) && (!base || k.q.length > base.q.length)) base = k;
      found = { q, ...select(base ? base.matches : this.candidates, q, LIMIT) };
      this.known.push(found);
      if (this.known.length > KEPT) this.known.splice(this.known[0].q === '' ? 1 : 0, 1);
    }
    return found.top;
  }
}

// The index of the tree shown, kept while the tree is the same list.
let indexed: { tree: readonly TreeFile[]; index: PathIndex } | null = null;

export function pathIndex(tree: readonly TreeFile[]): PathIndex {
  if (indexed?.tree !== tree) indexed = { tree, index: new PathIndex(tree) };
  return indexed.index;
}

export function candidatesOf(tree: readonly TreeFile[]): Candidate[] {
  return pathIndex(tree).candidates;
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
