import { describe, expect, it } from 'vitest';
import { clampPane, paneCeiling } from './panes';
import { iconFor, textColor } from './filetype';
import { avatarColor, githubLogin, initials } from './avatar';
import { placeList, placeMenu } from './placement';
import { matchShortcut, platformMark } from './shortcuts';
import { isDarkTheme, THEMES } from './themes';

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

describe('iconFor and textColor', () => {
  it.each([
    ['main.rs', 'RS', '#dea584', '#15171c'],
    ['query.sql', 'SQL', '#e38c00', '#15171c'],
    ['Makefile', 'MAK', '#3a3f4b', '#c9ced8'],
    ['.env', 'ENV', '#e3b341', '#15171c'],
    ['archive.tar.gz', 'GZ', '#3a3f4b', '#c9ced8'],
    ['odd.', '•', '#3a3f4b', '#c9ced8'],
    ['README.MD', 'MD', '#519aba', '#ffffff'],
    ['src/app.ts', 'TS', '#3178c6', '#ffffff'],
    ['.gitignore', 'GIT', '#f14e32', '#ffffff'],
  ])('%s', (name, label, bg, fg) => {
    expect(iconFor(name)).toEqual({ label, bg, fg });
  });
  it('switches to dark text above the brightness threshold', () => {
    expect(textColor('#979797')).toBe('#15171c');
    expect(textColor('#959595')).toBe('#ffffff');
    expect(textColor('#e38c00')).toBe('#15171c');
  });
});

describe('avatars', () => {
  it.each([
    ['Ada Lovelace', 'AL'],
    ['  grace   brewster hopper ', 'GB'],
    ['cher', 'CH'],
    ['', ''],
    ['x', 'X'],
  ])('initials of %j', (name, want) => {
    expect(initials(name)).toBe(want);
  });
  it('colours by a 31-multiplier hash wrapped to 32 bits', () => {
    expect(avatarColor('')).toBe('hsl(0 42% 46%)');
    expect(avatarColor('a')).toBe('hsl(97 42% 46%)');
    // Long seeds overflow 32 bits; the hue stays in range.
    expect(avatarColor('someone.with.a.long.address@example.com')).toMatch(/^hsl\((\d|[1-9]\d|[1-2]\d\d|3[0-5]\d) 42% 46%\)$/);
  });
  it.each([
    [' octo ', 'x@y.z', 'octo'],
    [undefined, '12345+octo-cat@users.noreply.github.com', 'octo-cat'],
    [undefined, 'OctoCat@Users.NoReply.GitHub.com', 'OctoCat'],
    [undefined, 'a+b+c@users.noreply.github.com', null],
    [undefined, 'someone@example.com', null],
    ['  ', '', null],
  ])('github login of %j / %j', (login, email, want) => {
    expect(githubLogin(login, email)).toBe(want);
  });
});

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

describe('shortcuts', () => {
  const k = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey' | 'defaultPrevented', boolean>> = {}) => ({
    key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, defaultPrevented: false, ...mods,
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

describe('themes', () => {
  it('has twelve themes whose swatch names their own palette', () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      'brimwater', 'obsidian', 'tidepool', 'monokai', 'mariana', 'dracula', 'one-dark', 'nord',
      'tokyo-night', 'solarized-dark', 'light', 'solarized-light',
    ]);
  });
  it.each([['light', false], ['solarized-light', false], ['nord', true], ['no-such-theme', true]])('%s dark: %s', (id, dark) => {
    expect(isDarkTheme(id)).toBe(dark);
  });
});
