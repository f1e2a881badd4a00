import { describe, expect, it } from 'vitest';
import { latestOnly } from './latest';

describe('only the latest answer counts', () => {
  it('keeps only the latest answer, also for a commit selected again', () => {
    const latest = latestOnly<string>();
    const first = latest.begin('a');
    const second = latest.begin('b');
    const again = latest.begin('a');
    expect([first(), second(), again()]).toEqual([false, false, true]);
    expect(latest.current()).toBe('a');
  });

  it('numbers the turns, one after another', () => {
    const latest = latestOnly();
    expect([latest.begin().serial, latest.begin().serial, latest.begin().serial]).toEqual([1, 2, 3]);
  });

  it('a held turn ends with the next begin; a drop ends every outstanding one', () => {
    const latest = latestOnly();
    const started = latest.begin();
    const held = latest.hold();
    expect([started(), held(), held.serial]).toEqual([true, true, started.serial]);
    latest.drop();
    expect([started(), held()]).toEqual([false, false]);
    const next = latest.begin();
    const heldAgain = latest.hold();
    latest.begin();
    expect([next(), heldAgain()]).toEqual([false, false]);
  });
});
