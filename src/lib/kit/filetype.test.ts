import { describe, expect, it } from 'vitest';
import { iconFor, textColor } from './filetype';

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
