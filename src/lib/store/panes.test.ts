import { describe, expect, it } from 'vitest';
import { clampPane, paneCeiling } from './panes';

describe('clampPane', () => {
  it.each([
    [9999, 170, 520, 520],
    ['wide', 170, 520, 170],
    [NaN, 260, 680, 260],
    [Infinity, 260, 680, 260],
    [100, 260, 680, 260],
    [300.6, 260, 680, 301],
  ])('%s in %d..%d gives %d', (v, min, max, want) => {
    expect(clampPane(v, min, max)).toBe(want);
  });
});

describe('paneCeiling', () => {
  const base = { windowWidth: 880, navWidth: 244, navVisible: true, rightWidth: 360, rightVisible: true };
  it('leaves the centre its room, sidebar first', () => {
    const nav = clampPane(244, 170, paneCeiling('nav', base));
    expect(nav).toBe(170);
    const right = clampPane(360, 260, paneCeiling('right', { ...base, navWidth: nav }));
    expect(right).toBe(330);
  });
  it('never goes below the minimum', () => {
    expect(paneCeiling('nav', { ...base, windowWidth: 400 })).toBe(170);
  });
  it('ignores a hidden neighbour', () => {
    expect(paneCeiling('nav', { ...base, rightVisible: false, windowWidth: 800 })).toBe(420);
  });
});
