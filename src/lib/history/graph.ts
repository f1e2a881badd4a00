// Lane layout of the commit graph: which lane each commit sits in and the
// lines from each commit to its parents. Draws nothing.
import type { Commit } from '../core/types';

export interface GraphRow {
  commit: Commit;
  col: number;
  color: string;
}

export interface GraphEdge {
  fromRow: number;
  fromCol: number;
  toRow: number;
  toCol: number;
  color: string;
}

export interface GraphData {
  rows: GraphRow[];
  edges: GraphEdge[];
  maxCol: number;
}

export const LANE_COLORS = [
  '#a78bfa',
  '#f472b6',
  '#60a5fa',
  '#2dd4bf',
  '#fbbf24',
  '#34d399',
  '#fb7185',
  '#38bdf8',
  '#c084fc',
  '#f59e0b',
] as const;

export function laneColor(lane: number): string {
  return LANE_COLORS[lane % LANE_COLORS.length];
}

/** A lane slot: the hash it waits for, or null when free. */
export type Lanes = (string | null)[];

/** The first free slot, appending one when every slot is taken. */
export function firstFree(lanes: Lanes): number {
  for (let i = 0; i < lanes.length; i++) if (lanes[i] === null) return i;
  lanes.push(null);
  return lanes.length - 1;
}

// A number from the head of a hash, compared before the text itself: most
// lanes differ in it, so the scan rarely compares whole hashes.
function keyOf(s: string): number {
  const len = s.length;
  const head = len < 8 ? len : 8;
  let h = len;
  for (let i = 0; i < head; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) | 0;
  return h;
}

// No hash table: a commit is found through the lanes that wait for it, and
// each lane keeps the parent links (index into the flat parent list) that
// wait with it. A parent's row is known when its commit takes the lane, so
// the edges need no lookup afterwards. Per commit only the output's own
// objects are allocated; everything else lives in typed arrays that are
// sized up front (or doubled, for the lanes), so the cost per commit stays
// flat as the history grows.
export function computeGraph(commits: readonly Commit[]): GraphData {
  const n = commits.length;
  let total = 0;
  for (let r = 0; r < n; r++) total += commits[r].parents.length;

  // The lane list, a free slot holding null. It stays narrow, so it starts
  // small and doubles when a history needs more.
  let cap = 64;
  let waits: (string | null)[] = new Array(cap).fill(null);
  let keys = new Int32Array(cap);
  // Parent links waiting in each lane: a list threaded through `next`.
  let pending = new Int32Array(cap).fill(-1);
  const next = new Int32Array(Math.max(1, total));
  // The row of each parent link, -1 while (or if ever) unlisted.
  const toRow = new Int32Array(Math.max(1, total)).fill(-1);
  let width = 0;
  const take = () => {
    for (let i = 0; i < width; i++) if (waits[i] === null) return i;
    if (width === cap) {
      cap *= 2;
      waits = waits.concat(new Array(width).fill(null));
      const k = new Int32Array(cap);
      k.set(keys);
      keys = k;
      const p = new Int32Array(cap).fill(-1);
      p.set(pending);
      pending = p;
    }
    waits[width] = null;
    pending[width] = -1;
    return width++;
  };
  const rows: GraphRow[] = new Array(n);
  const cols = new Int32Array(n);
  let maxCol = 0;
  let edgeCount = 0;

  for (let r = 0, base = 0; r < n; r++) {
    const commit = commits[r];
    const hash = commit.hash;
    const key = keyOf(hash);
    // The lowest waiting slot is the commit's lane; others that waited for
    // it end here (their branches converge on this commit).
    let col = -1;
    for (let i = 0; i < width; i++) {
      if (keys[i] !== key || waits[i] !== hash) continue;
      for (let k = pending[i]; k >= 0; k = next[k]) {
        toRow[k] = r;
        edgeCount++;
      }
      pending[i] = -1;
      if (col < 0) col = i;
      else waits[i] = null;
    }
    if (col < 0) col = take();
    cols[r] = col;
    const color = laneColor(col);
    rows[r] = { commit, col, color };
    if (col > maxCol) maxCol = col;

    const ps = commit.parents;
    const count = ps.length;
    if (count === 0) {
      waits[col] = null;
    } else {
      waits[col] = ps[0];
      keys[col] = keyOf(ps[0]);
      next[base] = -1;
      pending[col] = base;
      for (let j = 1; j < count; j++) {
        const p = ps[j];
        const pk = keyOf(p);
        const k = base + j;
        let lane = -1;
        for (let i = 0; i < width; i++) {
          if (keys[i] === pk && waits[i] === p) {
            lane = i;
            break;
          }
        }
        if (lane < 0) {
          lane = take();
          waits[lane] = p;
          keys[lane] = pk;
        }
        next[k] = pending[lane];
        pending[lane] = k;
      }
    }
    base += count;
    while (width > 0 && waits[width - 1] === null) width--;
  }

  const edges: GraphEdge[] = new Array(edgeCount);
  for (let r = 0, k = 0, e = 0; r < n; r++) {
    const count = rows[r].commit.parents.length;
    for (let j = 0; j < count; j++, k++) {
      const p = toRow[k];
      if (p < 0) continue; // beyond the loaded commits: no edge
      const toCol = cols[p];
      edges[e++] = { fromRow: r, fromCol: cols[r], toRow: p, toCol, color: j === 0 ? rows[r].color : laneColor(toCol) };
    }
  }
  return { rows, edges, maxCol };
}

// Layouts by list: the refresh lays out a log as soon as its answer is in,
// while the other reads are still out, and the view then finds it made.
const laidOut = new WeakMap<readonly Commit[], GraphData>();

/** `computeGraph` of the list, computed once per list. */
export function graphOf(commits: readonly Commit[]): GraphData {
  let graph = laidOut.get(commits);
  if (!graph) {
    graph = computeGraph(commits);
    laidOut.set(commits, graph);
  }
  return graph;
}
