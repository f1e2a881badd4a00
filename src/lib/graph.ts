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
  '#a78bfa', '#f472b6', '#60a5fa', '#2dd4bf', '#fbbf24',
  '#34d399', '#fb7185', '#38bdf8', '#c084fc', '#f59e0b',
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
  const lanes: Lanes = [];
  const rows: GraphRow[] = new Array(commits.length);
  const cols = new Int32Array(commits.length);
  let maxCol = 0;

  for (let r = 0; r < commits.length; r++) {
    const commit = commits[r];
    const hash = commit.hash;
    // The lowest waiting slot is the commit's lane; others that waited for
    // it end here (their branches converge on this commit).
    let col = -1;
    for (let i = 0; i < lanes.length; i++) {
      if (lanes[i] !== hash) continue;
      if (col < 0) col = i;
      else lanes[i] = null;
    }
    if (col < 0) col = firstFree(lanes);
    cols[r] = col;
    rows[r] = { commit, col, color: laneColor(col) };
    if (col > maxCol) maxCol = col;

    const parents = commit.parents;
    if (parents.length === 0) {
      lanes[col] = null;
    } else {
      lanes[col] = parents[0];
      for (let k = 1; k < parents.length; k++) {
        if (!lanes.includes(parents[k])) lanes[firstFree(lanes)] = parents[k];
      }
    }
    while (lanes.length > 0 && lanes[lanes.length - 1] === null) lanes.pop();
  }

  const rowOf = new Map<string, number>();
  for (let r = 0; r < commits.length; r++) rowOf.set(commits[r].hash, r);
  const edges: GraphEdge[] = [];
  for (let r = 0; r < commits.length; r++) {
    const parents = commits[r].parents;
    for (let k = 0; k < parents.length; k++) {
      const p = rowOf.get(parents[k]);
      if (p === undefined) continue;
      edges.push({
        fromRow: r,
        fromCol: cols[r],
        toRow: p,
        toCol: cols[p],
        color: k === 0 ? rows[r].color : laneColor(cols[p]),
      });
    }
  }
  return { rows, edges, maxCol };
}
