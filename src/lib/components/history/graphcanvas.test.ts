import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computeGraph } from '../../history/graph';
import { AV, ROW_H, fitLanes, laneX, rowY } from '../../history/graphdraw';
import { commitOf } from '../../testing/testing-commits';
import type { Commit } from '../../core/types';
import type { SliceLook } from './graphcanvas';

// A canvas whose context records what the drawing asks of it, with the
// transform in force at each call.
class FakeContext {
  calls: { op: string; args: unknown[]; transform: number[] }[] = [];
  fonts: string[] = [];
  transform = [1, 0, 0, 1, 0, 0];
  fillStyle = '';
  strokeStyle = '';
  lineWidth = 1;
  lineCap = 'butt';
  globalAlpha = 1;
  textAlign = 'start';
  textBaseline = 'alphabetic';
  private shownFont = '10px sans-serif';
  constructor(readonly canvas: FakeCanvas) {}
  get font() {
    return this.shownFont;
  }
  set font(f: string) {
    this.fonts.push(f);
    this.shownFont = f;
  }
  setTransform(...m: number[]) {
    this.transform = m;
  }
  measureText() {
    return { actualBoundingBoxAscent: 7, actualBoundingBoxDescent: 0 };
  }
  private record(op: string, args: unknown[]) {
    this.calls.push({ op, args, transform: [...this.transform] });
  }
  clearRect(...a: unknown[]) {
    this.record('clearRect', a);
  }
  fillText(...a: unknown[]) {
    this.record('fillText', a);
  }
  drawImage(...a: unknown[]) {
    this.record('drawImage', a);
  }
  beginPath() {}
  moveTo(...a: unknown[]) {
    this.record('moveTo', a);
  }
  lineTo(...a: unknown[]) {
    this.record('lineTo', a);
  }
  bezierCurveTo() {}
  arc(...a: unknown[]) {
    this.record('arc', a);
  }
  fill() {}
  stroke() {}
  save() {}
  restore() {}
  clip() {}
}

class FakeCanvas {
  private w = 300;
  private h = 150;
  private ctx: FakeContext | null = null;
  get width() {
    return this.w;
  }
  set width(v: number) {
    this.w = v;
    this.ctx = null; // a resized canvas starts from a fresh state
  }
  get height() {
    return this.h;
  }
  set height(v: number) {
    this.h = v;
    this.ctx = null;
  }
  contexts: FakeContext[] = [];
  getContext() {
    if (!this.ctx) {
      this.ctx = new FakeContext(this);
      this.contexts.push(this.ctx);
    }
    return this.ctx;
  }
}

let made: FakeCanvas[] = [];
let paintSlice: typeof import('./graphcanvas').paintSlice;

beforeEach(async () => {
  made = [];
  // The stamps live in the module: each case starts without any.
  vi.resetModules();
  ({ paintSlice } = await import('./graphcanvas'));
  vi.stubGlobal('window', { devicePixelRatio: 1 });
  vi.stubGlobal('document', {
    createElement: () => {
      const c = new FakeCanvas();
      made.push(c);
      return c;
    },
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const authored = (hash: string, parents: string[], author_name: string): Commit => ({
  ...commitOf(hash, parents),
  author_name,
  author_email: `${author_name.toLowerCase().replace(' ', '.')}@x`,
});

// A straight line of commits by the given authors, newest first.
function lineOf(authors: string[]) {
  const commits = authors.map((a, i) => authored(`c${i}`, i + 1 < authors.length ? [`c${i + 1}`] : [], a));
  return computeGraph(commits);
}

const look = (font: string, over: Partial<SliceLook> = {}): SliceLook => ({
  bg: '#111',
  gold: '#fb0',
  avatars: true,
  font,
  picture: () => null,
  ...over,
});

const paint = (canvas: FakeCanvas, graph: ReturnType<typeof lineOf>, first: number, last: number, l: SliceLook) =>
  paintSlice(canvas as unknown as HTMLCanvasElement, graph, first, last, 200, 80, l);

const fontsOf = (canvases: FakeCanvas[]) => canvases.flatMap((c) => c.contexts.flatMap((x) => x.fonts));

describe('graph tile painting', () => {
  it('clears the whole canvas on a repaint, whatever the last paint left as transform', () => {
    const graph = lineOf(['Ann Lee', 'Bo Kim', 'Ann Lee']);
    const tile = new FakeCanvas();
    paint(tile, graph, 1, 2, look('Sans'));
    paint(tile, graph, 1, 2, look('Sans', { bg: '#fff' }));
    const clears = tile.contexts.flatMap((x) => x.calls.filter((c) => c.op === 'clearRect'));
    const last = clears[clears.length - 1];
    expect(last.transform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(last.args).toEqual([0, 0, tile.width, tile.height]);
  });

  it('gives no tile a font: the initials come from stamps drawn once per name and font', () => {
    const graph = lineOf(['Ann Lee', 'Bo Kim', 'Ann Lee', 'Bo Kim', 'Cy Dow']);
    const tiles = [new FakeCanvas(), new FakeCanvas(), new FakeCanvas()];
    paint(tiles[0], graph, 0, 1, look('Sans'));
    paint(tiles[1], graph, 2, 4, look('Sans'));
    paint(tiles[2], graph, 0, 4, look('Sans'));
    expect(fontsOf(tiles)).toEqual([]);
    // One font for all the names; each name's text drawn once.
    expect(fontsOf(made)).toEqual(['700 10px Sans']);
    const texts = made.flatMap((c) => c.contexts.flatMap((x) => x.calls.filter((k) => k.op === 'fillText')));
    expect(texts.map((t) => t.args[0]).sort()).toEqual(['AL', 'BK', 'CD']);
    // Every avatar gets its initials, at the disc's square.
    const stamps = tiles[2].contexts.flatMap((x) => x.calls.filter((c) => c.op === 'drawImage'));
    expect(stamps.map((s) => s.args.slice(1))).toEqual(
      [0, 1, 2, 3, 4].map((i) => [216 - AV / 2, ROW_H * i + ROW_H / 2 - AV / 2, AV, AV]),
    );

    // Another font draws the names again, once.
    paint(new FakeCanvas(), graph, 0, 1, look('Serif'));
    expect(fontsOf(made)).toEqual(['700 10px Sans', '700 10px Serif']);
  });

  it('draws no initials over a loaded picture', () => {
    const graph = lineOf(['Ann Lee', 'Bo Kim']);
    const tile = new FakeCanvas();
    const photo = new FakeCanvas();
    paint(tile, graph, 0, 1, look('Mono', { picture: (mail) => (mail.startsWith('ann') ? (photo as never) : null) }));
    const drawn = tile.contexts.flatMap((x) => x.calls.filter((c) => c.op === 'drawImage')).map((c) => c.args[0]);
    expect(drawn[0]).toBe(photo);
    expect(drawn).toHaveLength(2);
    expect(drawn[1]).not.toBe(photo);
  });
});

describe('a graph cut at the pane edge', () => {
  it('gives every row a node, those of cut lanes at the cut edge with a mark, as dots', () => {
    // An octopus of 9 lanes in a pane narrower than any: lane 0 in place, the rest at the edge.
    const tips = Array.from({ length: 9 }, (_, i) => `p${i}`);
    const graph = computeGraph([commitOf('m', tips), ...tips.map((t) => commitOf(t))]);
    const fit = fitLanes(graph.maxCol, 300);
    expect(fit.cut).toBe(1);
    const tile = new FakeCanvas();
    const n = graph.rows.length;
    paintSlice(tile as unknown as HTMLCanvasElement, graph, 0, n - 1, 0, 300, look('Sans', { fit }));
    const calls = tile.contexts.flatMap((x) => x.calls);
    const edge = laneX(1, fit);
    for (let i = 0; i < n; i++) {
      const x = laneX(graph.rows[i].col, fit);
      expect(x).toBe(i <= 1 ? laneX(0, fit) : edge);
      // A dot (no avatar fits the narrow pitch): its outline and its fill.
      const discs = calls.filter((c) => c.op === 'arc' && c.args[0] === x && c.args[1] === rowY(i));
      expect(discs).toHaveLength(2);
      // The mark: a chevron right of the node at the edge; in row 1 it ends
      // the merge's lines into the cut lanes.
      const marks = calls.filter((c) => c.op === 'moveTo' && c.args[0] === edge + 6 && c.args[1] === rowY(i) - 3.5);
      expect(marks.length > 0).toBe(i >= 1);
    }
    expect(calls.some((c) => c.op === 'drawImage')).toBe(false);
    // Every point drawn lies in the lane area.
    const xs = calls.filter((c) => c.op === 'moveTo' || c.op === 'lineTo').map((c) => c.args[0] as number);
    expect(Math.max(...xs)).toBeLessThanOrEqual(fit.labelW + fit.areaW);
  });
});
