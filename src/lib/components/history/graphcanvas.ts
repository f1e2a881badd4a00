// Paints a slice of the commit graph (label connectors, edges, nodes and
// avatar discs) into a canvas: one image for a run of rows instead of
// several painted elements per row, which keeps scrolling as cheap to paint
// as a plain list. Edges that run on past the slice are cut at its edges, so
// slices side by side join without a seam.
import type { GraphData } from '../../history/graph';
import {
  AV,
  ROW_H,
  WHOLE,
  cutEnd,
  dotRadius,
  edgesInRows,
  isCut,
  laneX,
  rowY,
  traceEdge,
  type LaneFit,
} from '../../history/graphdraw';
import { avatarColor, initials } from '../../kit/avatar';

export interface SliceLook {
  /** The page background, for the outlines that set nodes off the edges. */
  bg: string;
  gold: string;
  avatars: boolean;
  /** The interface font family, for the initials. */
  font: string;
  /** A loaded picture for an author's e-mail, or null (the initials show). */
  picture: (email: string) => CanvasImageSource | null;
  /** How the drawing fits the pane; every lane whole when not given. */
  fit?: LaneFit;
}

// Canvas colour parsing takes the comma form of hsl() everywhere.
const commaHsl = (c: string) => c.replace(/^hsl\((\S+) (\S+) (\S+)\)$/, 'hsl($1, $2, $3)');

// The initials, each drawn once into a stamp of its own and copied into the
// tiles. Setting a font on a canvas makes WebKit bring the whole page's style
// up to date first, and every tile is a new canvas: a style pass of the
// half-built page for each tile of a new log and each step built ahead.
// Only the scratch canvas ever gets a font, once per font; the stamps and
// the tiles never do.
const STAMPS_MAX = 256;
let stampKey = '';
let scratch: CanvasRenderingContext2D | null = null;
let scratchFont = '';
const stamps = new Map<string, HTMLCanvasElement>();

function initialsStamp(text: string, font: string, dpr: number): HTMLCanvasElement | null {
  const key = `${dpr} ${font}`;
  if (key !== stampKey || stamps.size >= STAMPS_MAX) {
    stamps.clear();
    stampKey = key;
  }
  let stamp = stamps.get(text);
  if (stamp) return stamp;
  const side = Math.round(AV * dpr);
  if (!scratch) {
    const c = document.createElement('canvas');
    c.width = side;
    c.height = side;
    scratch = c.getContext('2d');
    if (!scratch) return null;
  }
  if (scratch.canvas.width !== side) {
    // Resizing a canvas resets its state, the font with it.
    scratch.canvas.width = side;
    scratch.canvas.height = side;
    scratchFont = '';
  }
  const f = `700 10px ${font}`;
  if (scratchFont !== f) {
    scratch.font = f;
    scratchFont = f;
  }
  scratch.setTransform(dpr, 0, 0, dpr, 0, 0);
  scratch.textAlign = 'center';
  scratch.textBaseline = 'alphabetic';
  scratch.fillStyle = '#fff';
  scratch.clearRect(0, 0, AV, AV);
  const m = scratch.measureText(text);
  // Drawn where a disc centred on whole pixels would have it, so the copy
  // holds the same pixels as text drawn straight into the tile.
  scratch.fillText(text, AV / 2, AV / 2 + (m.actualBoundingBoxAscent - m.actualBoundingBoxDescent) / 2);
  stamp = document.createElement('canvas');
  stamp.width = side;
  stamp.height = side;
  const sctx = stamp.getContext('2d');
  if (!sctx) return null;
  sctx.drawImage(scratch.canvas, 0, 0);
  stamps.set(text, stamp);
  return stamp;
}

// The mark of a lane past the cut: a small chevron right of the point,
// pointing where the lane lies.
function mark(ctx: CanvasRenderingContext2D, x: number, y: number, color: string) {
  ctx.beginPath();
  ctx.moveTo(x + 6, y - 3.5);
  ctx.lineTo(x + 9.5, y);
  ctx.lineTo(x + 6, y + 3.5);
  ctx.strokeStyle = color;
  ctx.lineWidth = 2;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.stroke();
}

function disc(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, fill: string) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fillStyle = fill;
  ctx.fill();
}

/** Draws rows first..last of `graph` into `canvas`, which covers the
 * drawing from `left` css px for `width` css px. */
export function paintSlice(
  canvas: HTMLCanvasElement,
  graph: GraphData,
  first: number,
  last: number,
  left: number,
  width: number,
  look: SliceLook,
): void {
  const dpr = window.devicePixelRatio || 1;
  const height = Math.max(0, (last - first + 1) * ROW_H);
  const w = Math.max(1, Math.round(width * dpr));
  const h = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  // A repaint (a new theme) clears the whole canvas, whatever the last
  // paint's transform was: what it left would darken every smoothed edge.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  if (last < first) return;
  ctx.setTransform(dpr, 0, 0, dpr, -left * dpr, -first * ROW_H * dpr);
  const rows = graph.rows;
  const fit = look.fit ?? WHOLE;
  const avatars = look.avatars && fit.avatars;

  // Label connectors, under everything else.
  ctx.lineWidth = 1.5;
  ctx.globalAlpha = 0.5;
  for (let i = first; i <= last; i++) {
    const row = rows[i];
    if (row.commit.refs.length === 0) continue;
    ctx.beginPath();
    ctx.moveTo(fit.labelW - 6, rowY(i));
    ctx.lineTo(laneX(row.col, fit), rowY(i));
    ctx.strokeStyle = row.color;
    ctx.stroke();
  }
  ctx.globalAlpha = 1;

  // Edges, one path per colour; those into a lane past the cut end in a mark.
  const shown = edgesInRows(graph.edges, first, last);
  const byColor = new Map<string, typeof shown>();
  for (const e of shown) {
    const list = byColor.get(e.color);
    if (list) list.push(e);
    else byColor.set(e.color, [e]);
  }
  ctx.lineWidth = 2;
  ctx.lineCap = 'round';
  for (const [color, list] of byColor) {
    ctx.beginPath();
    for (const e of list) traceEdge(ctx, e, fit);
    ctx.strokeStyle = color;
    ctx.stroke();
  }
  for (const e of shown) {
    const end = cutEnd(e, fit);
    if (end) mark(ctx, end.x, end.y, e.color);
  }

  // Nodes: a dot with an outline of the background, or the author's avatar
  // ringed by the background and the lane's colour (gold for HEAD). A node
  // past the cut is a dot at the cut edge, with its mark.
  const r = AV / 2;
  for (let i = first; i <= last; i++) {
    const row = rows[i];
    const c = row.commit;
    const head = c.refs.some((ref) => ref.kind === 'head');
    const x = laneX(row.col, fit);
    const y = rowY(i);
    if (!avatars) {
      // The outline straddles the dot's edge, as a 2.5 px stroke would.
      const nr = dotRadius(head, fit);
      disc(ctx, x, y, nr + 1.25, look.bg);
      disc(ctx, x, y, nr - 1.25, head ? look.gold : row.color);
      if (isCut(row.col, fit)) mark(ctx, x, y, row.color);
      continue;
    }
    disc(ctx, x, y, r + 5.5, head ? look.gold : row.color);
    disc(ctx, x, y, r + 2, look.bg);
    const picture = look.picture(c.author_email);
    if (picture) {
      ctx.save();
      ctx.beginPath();
      ctx.arc(x, y, r, 0, Math.PI * 2);
      ctx.clip();
      ctx.drawImage(picture, x - r, y - r, AV, AV);
      ctx.restore();
      continue;
    }
    disc(ctx, x, y, r, commaHsl(avatarColor(c.author_email || c.author_name)));
    const stamp = initialsStamp(initials(c.author_name), look.font, dpr);
    if (stamp) ctx.drawImage(stamp, x - r, y - r, AV, AV);
  }
}
