// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { app, prefs } from '../../store.svelte';
import {
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  stubLayout,
} from '../../testing/testing';
import { commitOf } from '../../testing/testing-commits';
import { fitLanes, laneX } from '../../history/graphdraw';
import GraphView from './GraphView.svelte';
import { viewHost } from '../../testing/testing-views';

const views = viewHost();

// An octopus merge of `n` branches: lanes 0 to n - 1.
function octopus(n: number) {
  const tips = Array.from({ length: n }, (_, i) => `p${i}`);
  return [commitOf('m', tips, [{ kind: 'head', name: 'main' }]), ...tips.map((t) => commitOf(t))];
}

function showAt(paneWidth: number, lanes: number) {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(paneWidth);
  app.repo.commits = octopus(lanes);
  views.show(GraphView);
}

const px = (v: string) => Number(v.replace('px', ''));
const rows = () => [...document.querySelectorAll<HTMLElement>('.graph .row[data-hash]')];
const tiles = () => [...document.querySelectorAll<HTMLElement>('.graph canvas.lanes')];

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  stubLayout(2000);
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
  app.repo.status = statusOf();
  prefs.showGraph = true;
  prefs.showAvatars = true;
});

afterEach(() => {
  views.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

afterEach(removeFakeShell);

describe('the lane area of a wide graph', () => {
  it.each([
    // pane, lanes: every lane whole, narrowed, cut
    [1000, 3],
    [576, 8],
    [576, 12],
    [576, 30],
    [380, 2],
    [380, 9],
  ])('in a pane of %i px with %i lanes fits the pane and gives every row its node', async (pane, lanes) => {
    showAt(pane, lanes);
    await vi.waitFor(() => {
      flushSync();
      expect(rows()).toHaveLength(lanes + 1);
    });
    const fit = fitLanes(lanes - 1, pane);
    const edge = fit.labelW + fit.areaW;
    // The subject starts right after the lane area; the label column is the fit's.
    for (const row of rows()) expect(px(row.style.paddingLeft)).toBe(edge + 10);
    expect(px(document.querySelector<HTMLElement>('.graph .labels')!.style.width)).toBe(fit.labelW);
    // No tile reaches past the edge.
    expect(tiles().length).toBeGreaterThan(0);
    for (const t of tiles()) expect(px(t.style.left) + px(t.style.width)).toBeLessThanOrEqual(edge);
    // Every row has a node to hover, inside the lane area, at its lane or the cut edge.
    const nodes = rows().map((r) => r.querySelector<HTMLElement>('.avnode'));
    expect(nodes.every((n) => n !== null)).toBe(true);
    nodes.forEach((n, i) => {
      const left = px(n!.style.left);
      const width = px(n!.style.width);
      expect(left + width / 2).toBe(laneX(i === 0 ? 0 : i - 1, fit));
      expect(left + width).toBeLessThanOrEqual(edge);
    });
  });
});
