import { describe, expect, it } from 'vitest';
import { computeGraph, firstFree, graphOf, LANE_COLORS, laneColor, type GraphEdge } from './graph';
import { commitOf } from '../testing/testing-commits';
import type { Commit } from '../core/types';

const c = (hash: string, ...parents: string[]): Commit => commitOf(hash, parents);

const [violet, pink, blue, teal] = LANE_COLORS;

/** Lanes by hash, for readable expectations. */
function lanesOf(commits: Commit[]) {
  const g = computeGraph(commits);
  return Object.fromEntries(g.rows.map((r) => [r.commit.hash, r.col]));
}

function edge(fromRow: number, fromCol: number, toRow: number, toCol: number, color: string): GraphEdge {
  return { fromRow, fromCol, toRow, toCol, color };
}

describe('computeGraph', () => {
  it('gives nothing for no commits', () => {
    expect(computeGraph([])).toEqual({ rows: [], edges: [], maxCol: 0 });
  });

  it('keeps a straight history in lane 0', () => {
    const g = computeGraph([c('d', 'c'), c('c', 'b'), c('b', 'a'), c('a')]);
    expect(g.rows.map((r) => [r.col, r.color])).toEqual(Array(4).fill([0, violet]));
    expect(g.edges).toEqual([edge(0, 0, 1, 0, violet), edge(1, 0, 2, 0, violet), edge(2, 0, 3, 0, violet)]);
    expect(g.maxCol).toBe(0);
  });

  it('draws a branch and its merge', () => {
    const g = computeGraph([c('M', 'A', 'B'), c('A', 'C'), c('B', 'C'), c('C')]);
    expect(g.rows.map((r) => r.col)).toEqual([0, 0, 1, 0]);
    expect(g.maxCol).toBe(1);
    // A second parent's edge takes the parent's lane colour; the branch's
    // own edge back into lane 0 keeps the branch's colour.
    expect(g.edges).toEqual([
      edge(0, 0, 1, 0, violet),
      edge(0, 0, 2, 1, pink),
      edge(1, 0, 3, 0, violet),
      edge(2, 1, 3, 0, pink),
    ]);
  });

  it('gives each further parent of an octopus merge its own lane', () => {
    const g = computeGraph([c('M', 'A', 'B', 'C'), c('A', 'D'), c('B', 'D'), c('C', 'D'), c('D')]);
    expect(g.rows.map((r) => r.col)).toEqual([0, 0, 1, 2, 0]);
    expect(g.maxCol).toBe(2);
    expect(g.edges.filter((e) => e.fromRow === 0).map((e) => [e.toCol, e.color])).toEqual([
      [0, violet],
      [1, pink],
      [2, blue],
    ]);
    expect(g.edges.filter((e) => e.toRow === 4).map((e) => [e.fromCol, e.color])).toEqual([
      [0, violet],
      [1, pink],
      [2, blue],
    ]);
  });

  it('lets a root free its lane for what follows', () => {
    expect(lanesOf([c('x'), c('y')])).toEqual({ x: 0, y: 0 });
    // Two unrelated histories side by side, each keeping its lane.
    expect(lanesOf([c('a1', 'a0'), c('b1', 'b0'), c('a0'), c('b0')])).toEqual({ a1: 0, b1: 1, a0: 0, b0: 1 });
    expect(computeGraph([c('x'), c('y')]).edges).toEqual([]);
  });

  it('keeps the lane of a parent outside the list taken, without an edge', () => {
    const g = computeGraph([c('A', 'gone'), c('B', 'C'), c('C', 'D'), c('D')]);
    expect(g.rows.map((r) => r.col)).toEqual([0, 1, 1, 1]);
    expect(g.edges.some((e) => e.fromRow === 0)).toBe(false);
    expect(g.edges).toHaveLength(2);
  });

  it('ends converging lanes at their common parent and reuses free lanes from the left', () => {
    const g = computeGraph([
      c('T1', 'P'),
      c('T2', 'P'), // both wait for P
      c('P', 'R'), // P takes the lower lane; lane 1 frees
      c('S', 'R2'), // a new tip takes lane 1 again
      c('U', 'u0'),
      c('S0'),
      c('R2'),
      c('R'),
      c('u0'),
    ]);
    const col = Object.fromEntries(g.rows.map((r) => [r.commit.hash, r.col]));
    expect([col.T1, col.T2, col.P, col.S]).toEqual([0, 1, 0, 1]);
    expect(col.U).toBe(2);
    // S0 is awaited by nobody: it takes the lowest free lane (none is free
    // left of the others, so a new one), and, as a root, frees it at once.
    expect(col.S0).toBe(3);
    expect(col.R2).toBe(1);
    expect(g.edges.find((e) => e.fromRow === 1)).toEqual(edge(1, 1, 2, 0, pink));
  });

  it('claims no lane for a further parent that a lane already awaits', () => {
    const g = computeGraph([c('T', 'B'), c('M', 'A', 'B'), c('A', 'B'), c('B')]);
    expect(g.rows.map((r) => r.col)).toEqual([0, 1, 1, 0]);
    expect(g.maxCol).toBe(1);
    expect(g.edges.find((e) => e.fromRow === 1 && e.toRow === 3)).toEqual(edge(1, 1, 3, 0, violet));
  });

  it('repeats the lane colours from lane 10 on', () => {
    const tips = Array.from({ length: 12 }, (_, i) => c(`t${i}`, `outside${i}`));
    const g = computeGraph(tips);
    expect(g.rows.map((r) => r.col)).toEqual([...Array(12).keys()]);
    expect(g.maxCol).toBe(11);
    expect(g.rows[10].color).toBe(LANE_COLORS[0]);
    expect(g.rows[11].color).toBe(LANE_COLORS[1]);
    expect(laneColor(23)).toBe(teal);
  });

  it('keeps every waiting lane and its edges when the history is wider than usual', () => {
    // 150 tips open at once, then their bases in reverse order: the lanes
    // grow far past a few dozen and each base still finds its tip's lane.
    const tips = Array.from({ length: 150 }, (_, i) => c(`tip${i}`, `base${i}`));
    const bases = Array.from({ length: 150 }, (_, i) => c(`base${149 - i}`));
    const g = computeGraph([...tips, ...bases]);
    expect(g.maxCol).toBe(149);
    expect(g.rows.slice(150).map((r) => r.col)).toEqual([...Array(150).keys()].reverse());
    expect(g.edges).toHaveLength(150);
    for (const e of g.edges) {
      expect(e.toRow).toBe(299 - e.fromRow);
      expect([e.fromCol, e.toCol]).toEqual([e.fromRow, e.fromRow]);
    }
  });

  it('holds the rules on a random date-ordered history', () => {
    let seed = 7;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    // Generated oldest first, then listed newest first: parents after children.
    const old: Commit[] = [];
    for (let i = 0; i < 400; i++) {
      const parents: string[] = [];
      if (i > 0 && rand(9) > 0) parents.push(old[i - 1 - rand(Math.min(i, 6))].hash);
      if (i > 3 && rand(5) === 0) parents.push(old[rand(i)].hash);
      if (rand(40) === 0) parents.push(`missing${i}`);
      old.push(c(`h${i}`, ...new Set(parents)));
    }
    const commits = old.reverse();
    const snapshot = JSON.stringify(commits);
    const g = computeGraph(commits);
    expect(JSON.stringify(commits)).toBe(snapshot);
    expect(g.rows.map((r) => r.commit)).toEqual(commits);
    expect(g.maxCol).toBe(Math.max(...g.rows.map((r) => r.col)));
    const rowOf = new Map(commits.map((x, i) => [x.hash, i]));
    const want = commits.flatMap((x, r) => x.parents.filter((p) => rowOf.has(p)).map((p) => [r, rowOf.get(p)]));
    expect(g.edges.map((e) => [e.fromRow, e.toRow])).toEqual(want);
    for (const e of g.edges) {
      expect(e.fromCol).toBe(g.rows[e.fromRow].col);
      expect(e.toCol).toBe(g.rows[e.toRow].col);
      const k = commits[e.fromRow].parents.indexOf(commits[e.toRow].hash);
      expect(e.color).toBe(k === 0 ? g.rows[e.fromRow].color : laneColor(e.toCol));
      // A lane waiting for a first parent is held by nobody else on the way.
      if (k === 0) {
        for (let q = e.fromRow + 1; q < e.toRow; q++) expect(g.rows[q].col).not.toBe(e.fromCol);
      }
    }
    for (const r of g.rows) expect(r.color).toBe(laneColor(r.col));
  });
});

describe('firstFree', () => {
  it.each([
    [[], 0, [null]],
    [['a', null, 'b', null], 1, ['a', null, 'b', null]],
    [['a', 'b'], 2, ['a', 'b', null]],
  ] as [(string | null)[], number, (string | null)[]][])('%j gives %d', (lanes, want, after) => {
    expect(firstFree(lanes)).toBe(want);
    expect(lanes).toEqual(after);
  });
});

describe('graphOf', () => {
  it('lays a list out once and a new list afresh', () => {
    const log = [c('M', 'A', 'B'), c('A', 'C'), c('B', 'C'), c('C')];
    const first = graphOf(log);
    expect(first).toEqual(computeGraph(log));
    expect(graphOf(log)).toBe(first);
    // The next answer is a new list, even with a commit less: its own layout.
    const next = log.slice(1);
    expect(graphOf(next)).not.toBe(first);
    expect(graphOf(next)).toEqual(computeGraph(next));
  });
});
