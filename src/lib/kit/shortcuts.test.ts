import { describe, expect, it } from 'vitest';
import { matchShortcut, platformMark } from './shortcuts';

describe('shortcuts', () => {
  const k = (
    key: string,
    mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey' | 'defaultPrevented', boolean>> = {},
  ) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    defaultPrevented: false,
    ...mods,
  });
  it.each([
    [k('p', { ctrlKey: true }), 'quick-open'],
    [k('p', { metaKey: true }), 'quick-open'],
    [k('P', { ctrlKey: true, shiftKey: true }), null],
    [k('F', { ctrlKey: true, shiftKey: true }), 'search'],
    [k('F', { ctrlKey: true, shiftKey: true, defaultPrevented: true }), null],
    [k('b', { ctrlKey: true, altKey: true, shiftKey: true }), 'toggle-right'],
    [k('b', { ctrlKey: true }), 'toggle-nav'],
    [k('B', { ctrlKey: true, shiftKey: true }), null],
    [k('s', { metaKey: true, altKey: true }), 'save-all'],
    [k('s', { ctrlKey: true }), null],
    [k('Enter', { ctrlKey: true, shiftKey: true }), 'focus-mode'],
    [k('1', { ctrlKey: true }), 'refs'],
    [k('2', { metaKey: true }), 'files'],
    [k('3', { ctrlKey: true }), 'search-mode'],
    [k('1'), null],
  ])('%o', (e, want) => {
    expect(matchShortcut(e)).toBe(want);
  });
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
  ])('platform of %s', (ua, want) => {
    expect(platformMark(ua)).toBe(want);
  });
});
