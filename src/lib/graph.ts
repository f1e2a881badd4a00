// Lane layout of the commit graph: which lane each commit sits in and the
// lines from each commit to its parents. Draws nothing.
import type { Commit } from './types';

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

// Hashes become numbers once, through an open-addressed table sized up front:
// a growing Map rehashes and churns as the history grows, which made the
// layout of long histories cost more per commit than short ones.
function hashKey(s: string): number {
  // Commit hashes are hex, so their first characters already spread well;
  // the length and last characters keep short test names apart.
  const len = s.length;
  let h = len | 0;
  const head = len < 12 ? len : 12;
  for (let i = 0; i < head; i++) h = Math.imul(h ^ s.charCodeAt(i), 0x01000193);
  for (let i = len - 1; i >= head && i >= len - 4; i--) h = Math.imul(h ^ s.charCodeAt(i), 0x01000193);
  return h ^ (h >>> 15);
}

export function computeGraph(commits: readonly Commit[]): GraphData {
  const n = commits.length;
  let total = 0;
  for (let r = 0; r < n; r++) total += commits[r].parents.length;

  // Listed commits are their row; parents outside the list get numbers from n on.
  let cap = 16;
  while (cap < 2 * (n + total)) cap <<= 1;
  const mask = cap - 1;
  // Each table slot holds an id (or -1); the id's hash is read back from the
  // commit list, or from `outside` for parents beyond it.
  const table = new Int32Array(cap).fill(-1);
  const outside: string[] = [];
  const nameOf = (id: number) => (id < n ? commits[id].hash : outside[id - n]);
  // The slot of `s` in the table: where it sits, or the free slot it would take.
  const slotOf = (s: string): number => {
    let i = hashKey(s) & mask;
    for (;;) {
      const id = table[i];
      if (id < 0 || nameOf(id) === s) return i;
      i = (i + 1) & mask;
    }
  };
  for (let r = 0; r < n; r++) table[slotOf(commits[r].hash)] = r;
  // A hash listed twice resolves to its last row, as a map would.
  const rowIds = new Int32Array(n);
  for (let r = 0; r < n; r++) rowIds[r] = table[slotOf(commits[r].hash)];
  const parentStart = new Int32Array(n + 1);
  const parentIds = new Int32Array(total);
  for (let r = 0, k = 0; r < n; r++) {
    parentStart[r] = k;
    const ps = commits[r].parents;
    for (let j = 0; j < ps.length; j++) {
      const i = slotOf(ps[j]);
      if (table[i] < 0) {
        table[i] = n + outside.length;
        outside.push(ps[j]);
      }
      parentIds[k++] = table[i];
    }
    parentStart[r + 1] = k;
  }

  const FREE = -1;
  // The lane list as a typed array with its used length; it only ever grows
  // by one slot at a time, so n + total slots always suffice.
  const lanes = new Int32Array(Math.max(1, n + total));
  let width = 0;
  const take = () => {
    for (let i = 0; i < width; i++) if (lanes[i] === FREE) return i;
    lanes[width] = FREE;
    return width++;
  };
  const rows: GraphRow[] = new Array(n);
  const cols = new Int32Array(n);
  let maxCol = 0;
  let edgeCount = 0;

  for (let r = 0; r < n; r++) {
    const id = rowIds[r];
    // The lowest waiting slot is the commit's lane; others that waited for
    // it end here (their branches converge on this commit).
    let col = -1;
    for (let i = 0; i < width; i++) {
      if (lanes[i] !== id) continue;
      if (col < 0) col = i;
      else lanes[i] = FREE;
    }
    if (col < 0) col = take();
    cols[r] = col;
    rows[r] = { commit: commits[r], col, color: laneColor(col) };
    if (col > maxCol) maxCol = col;

    const from = parentStart[r];
    const to = parentStart[r + 1];
    if (from === to) {
      lanes[col] = FREE;
    } else {
      lanes[col] = parentIds[from];
      for (let k = from + 1; k < to; k++) {
        const p = parentIds[k];
        let held = false;
        for (let i = 0; i < width; i++) {
          if (lanes[i] === p) {
            held = true;
            break;
          }
        }
        if (!held) lanes[take()] = p;
      }
    }
    for (let k = from; k < to; k++) if (parentIds[k] < n) edgeCount++;
    while (width > 0 && lanes[width - 1] === FREE) width--;
  }

  const edges: GraphEdge[] = new Array(edgeCount);
  for (let r = 0, e = 0; r < n; r++) {
    for (let k = parentStart[r]; k < parentStart[r + 1]; k++) {
      const p = parentIds[k];
      if (p >= n) continue; // beyond the loaded commits: no edge
      edges[e++] = {
        fromRow: r,
        fromCol: cols[r],
        toRow: p,
        toCol: cols[p],
        color: k === parentStart[r] ? rows[r].color : laneColor(cols[p]),
      };
    }
  }
  return { rows, edges, maxCol };
}
