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

export function computeGraph(commits: readonly Commit[]): GraphData {
  const n = commits.length;
  // Hashes become numbers once: listed commits are their row, parents
  // outside the list get numbers from n on. Lanes then compare numbers.
  const idOf = new Map<string, number>();
  for (let r = 0; r < n; r++) idOf.set(commits[r].hash, r);
  let nextId = n;
  const parentStart = new Int32Array(n + 1);
  let total = 0;
  for (let r = 0; r < n; r++) total += commits[r].parents.length;
  const parentIds = new Int32Array(total);
  for (let r = 0, k = 0; r < n; r++) {
    parentStart[r] = k;
    for (const p of commits[r].parents) {
      let id = idOf.get(p);
      if (id === undefined) {
        id = nextId++;
        idOf.set(p, id);
      }
      parentIds[k++] = id;
    }
    parentStart[r + 1] = k;
  }

  const FREE = -1;
  const lanes: number[] = [];
  const take = () => {
    for (let i = 0; i < lanes.length; i++) if (lanes[i] === FREE) return i;
    lanes.push(FREE);
    return lanes.length - 1;
  };
  const rows: GraphRow[] = new Array(n);
  const cols = new Int32Array(n);
  let maxCol = 0;

  for (let r = 0; r < n; r++) {
    const id = idOf.get(commits[r].hash)!;
    // The lowest waiting slot is the commit's lane; others that waited for
    // it end here (their branches converge on this commit).
    let col = -1;
    for (let i = 0; i < lanes.length; i++) {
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
        if (!lanes.includes(parentIds[k])) lanes[take()] = parentIds[k];
      }
    }
    while (lanes.length > 0 && lanes[lanes.length - 1] === FREE) lanes.pop();
  }

  const edges: GraphEdge[] = [];
  for (let r = 0; r < n; r++) {
    for (let k = parentStart[r]; k < parentStart[r + 1]; k++) {
      const p = parentIds[k];
      if (p >= n) continue; // beyond the loaded commits: no edge
      edges.push({
        fromRow: r,
        fromCol: cols[r],
        toRow: p,
        toCol: cols[p],
        color: k === parentStart[r] ? rows[r].color : laneColor(cols[p]),
      });
    }
  }
  return { rows, edges, maxCol };
}
