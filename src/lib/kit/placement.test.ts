import { describe, expect, it } from 'vitest';
import { placeAnchored, placeList, placeMenu } from './placement';

describe('menu placement', () => {
  it.each([
    ['fits', 100, 100, { left: 100, top: 100 }],
    ['near the right edge', 1260, 100, { left: 1280 - 240 - 8, top: 100 }],
    ['near the bottom edge', 100, 790, { left: 100, top: 800 - 200 - 8 }],
    ['in the bottom right corner', 1279, 799, { left: 1280 - 240 - 8, top: 800 - 200 - 8 }],
    ['left of the window', -30, 100, { left: 8, top: 100 }],
  ])('%s', (_, x, y, want) => {
    expect(placeMenu(x, y, 240, 200, 1280, 800)).toEqual(want);
  });
  it('keeps 8 px from the left and top when larger than the window', () => {
    expect(placeMenu(50, 50, 2000, 2000, 1280, 800)).toEqual({ left: 8, top: 8 });
  });
});

describe('anchored placement', () => {
  // A 100 × 30 trigger; the popover is 240 × 200 in a 1280 × 800 window.
  const at = (left: number, top: number) => ({ left, top, right: left + 100, bottom: top + 30 });
  it.each([
    ['under the trigger, start edges lined up', at(300, 50), {}, { left: 300, top: 85 }],
    ['end edges lined up', at(300, 50), { align: 'end' as const }, { left: 400 - 240, top: 85 }],
    ['kept off the right edge', at(1150, 50), {}, { left: 1280 - 240 - 8, top: 85 }],
    ['end-aligned at the left edge', at(20, 50), { align: 'end' as const }, { left: 8, top: 85 }],
    ['below, at the bottom: moved up into the window', at(300, 700), {}, { left: 300, top: 800 - 200 - 8 }],
    ['auto, at the bottom: opens upward', at(300, 700), { side: 'auto' as const }, { left: 300, top: 700 - 5 - 200 }],
    ['auto with room below stays below', at(300, 300), { side: 'auto' as const }, { left: 300, top: 335 }],
    ['above, at the top: moved down into the window', at(300, 20), { side: 'above' as const }, { left: 300, top: 8 }],
    ['a wider gap', at(300, 50), { gap: 4 }, { left: 300, top: 84 }],
  ])('%s', (_, anchor, how, want) => {
    expect(placeAnchored(anchor, 240, 200, 1280, 800, how)).toEqual(want);
  });
});

describe('list placement', () => {
  it.each([
    ['3 options, little room below', 400 + 8, 800 - 60 - 8 + 0, 800, 3, { up: true, maxHeight: 120 }],
    ['10 options, 300 px below', 100, 800 - 308, 800, 10, { up: false, maxHeight: 260 }],
    ['equal room opens downward', 100, 300, 400, 20, { up: false, maxHeight: 120 }],
  ])('%s', (_, top, bottom, H, n, want) => {
    expect(placeList(top, bottom, H, n)).toEqual(want);
  });
});
