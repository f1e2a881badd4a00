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
import { AV, BR_W, laneAreaWidth, laneX } from '../../history/graphdraw';
import GraphView from './GraphView.svelte';
import { viewHost } from '../../testing/testing-views';

const views = viewHost();

// An octopus merge of `n` branches: lanes 0 to n - 1.
function octopus(n: number) {
  const tips = Array.from({ length: n }, (_, i) => `p${i}`);
  return [commitOf('m', tips), ...tips.map((t) => commitOf(t))];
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
    // pane, lanes -> lane area drawn
    [1000, 30, 400],
    [574, 30, 64],
    [1000, 3, laneAreaWidth(2)],
    [574, 2, laneAreaWidth(1)],
  ])('in a pane of %i px with %i lanes is %i px', async (pane, lanes, area) => {
    showAt(pane, lanes);
    await vi.waitFor(() => {
      flushSync();
      expect(rows()).toHaveLength(lanes + 1);
    });
    const edge = BR_W + area;
    // The subject starts right after the lane area.
    for (const row of rows()) expect(px(row.style.paddingLeft)).toBe(edge + 10);
    // No tile reaches past the edge; avatars past it take no pointer.
    expect(tiles().length).toBeGreaterThan(0);
    for (const t of tiles()) expect(px(t.style.left) + px(t.style.width)).toBeLessThanOrEqual(edge);
    const nodes = [...document.querySelectorAll<HTMLElement>('.graph .avnode')];
    const within = Array.from({ length: lanes }, (_, c) => c).filter((c) => laneX(c) + AV / 2 <= edge);
    // Row 0 (the merge) and each tip in lane c.
    expect(nodes).toHaveLength(within.length + 1);
    for (const n of nodes) expect(px(n.style.left) + AV).toBeLessThanOrEqual(edge);
  });
});
