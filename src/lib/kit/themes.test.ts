import { describe, expect, it } from 'vitest';
import { isDarkTheme, THEMES } from './themes';

describe('themes', () => {
  it('has twelve themes whose swatch names their own palette', () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      'brimwater',
      'obsidian',
      'tidepool',
      'monokai',
      'mariana',
      'dracula',
      'one-dark',
      'nord',
      'tokyo-night',
      'solarized-dark',
      'light',
      'solarized-light',
    ]);
  });
  it.each([
    ['light', false],
    ['solarized-light', false],
    ['nord', true],
    ['no-such-theme', true],
  ])('%s dark: %s', (id, dark) => {
    expect(isDarkTheme(id)).toBe(dark);
  });
});
