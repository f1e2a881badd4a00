import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dismissToast, notify, toast } from '../store.svelte';
import { BLANK_ERROR } from './toast.svelte';
import { removeFakeShell, resetPageForTests } from '../testing/testing';

beforeEach(() => {
  resetPageForTests();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('notify', () => {
  beforeEach(() => vi.useFakeTimers());
  it.each([
    ['error', '   ', BLANK_ERROR, 8000],
    ['info', '', 'Done', 4500],
    ['info', ' kept as typed ', ' kept as typed ', 4500],
    ['error', 'line one\n\nline two', 'line one\n\nline two', 8000],
  ] as const)('%s %j shows %j for %d ms', (kind, text, shown, ms) => {
    notify(kind, text);
    expect(toast.current).toEqual({ kind, text: shown });
    vi.advanceTimersByTime(ms - 1);
    expect(toast.current).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(toast.current).toBeNull();
  });
  it('a newer toast replaces the older and keeps its own full time', () => {
    notify('info', 'first');
    vi.advanceTimersByTime(4000);
    notify('error', 'second');
    vi.advanceTimersByTime(7999);
    expect(toast.current?.text).toBe('second');
    vi.advanceTimersByTime(1);
    expect(toast.current).toBeNull();
  });
  it.each([
    ['error', '  ', `In work: ${BLANK_ERROR}`],
    ['info', 'Pushed to main', 'In work: Pushed to main'],
    ['info', 'line one\nline two', 'In work: line one\nline two'],
  ] as const)('news of another repository, %s %j, names it: %j', (kind, text, shown) => {
    notify(kind, text, 'work');
    expect(toast.current).toEqual({ kind, text: shown });
  });
  it('dismiss cancels the timer, so the next toast gets its full time', () => {
    notify('info', 'a');
    vi.advanceTimersByTime(4000);
    dismissToast();
    expect(toast.current).toBeNull();
    notify('info', 'b');
    vi.advanceTimersByTime(4499);
    expect(toast.current?.text).toBe('b');
  });
});
