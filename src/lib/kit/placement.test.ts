import { describe, expect, it } from 'vitest';
import { placeList, placeMenu } from './placement';

describe('menu placement', () => {
  it.each([
    ['fits', 100, 100, { left: 100, top: 100 }],
    ['near the right edge', 1260, 100, { left: 1280 - 240 - 8, top: 100 }],
    ['near the bottom edge', 100, 790, { left: 100, top: 800 - 200 - 8 }],
  ])('%s', (_, x, y, want) => {
    expect(placeMenu(x, y, 240, 200, 1280, 800)).toEqual(want);
  });
  it('keeps 8 px from the left and top when larger than the window', () => {
    expect(placeMenu(50, 50, 2000, 2000, 1280, 800)).toEqual({ left: 8, top: 8 });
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
