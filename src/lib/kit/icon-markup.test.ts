import { describe, expect, it } from 'vitest';
import { iconMarkup, maskOf } from './icon-markup';
import { ICONS } from './icons';

// The child elements of an SVG string, as [tag, attributes] pairs.
function children(svg: string): [string, Record<string, string>][] {
  const inner = svg.slice(svg.indexOf('>') + 1, svg.lastIndexOf('</svg>'));
  return [...inner.matchAll(/<(\w+)([^>]*)><\/\1>/g)].map(([, tag, attrs]) => [
    tag,
    Object.fromEntries([...attrs.matchAll(/ ([\w-]+)="([^"]*)"/g)].map(([, k, v]) => [k, v])),
  ]);
}

describe('iconMarkup', () => {
  it.each(['plus', 'minus', 'undo', 'folder', 'folder-open', 'chevron-right', 'chevron-down'])(
    'draws %s from the same data as the icon component',
    (name) => {
      const svg = iconMarkup(name, 13);
      expect(svg).toMatch(/^<svg [^>]*width="13" height="13" viewBox="0 0 24 24"[^>]*stroke-width="1.75"/);
      const want = ICONS[name].map(([tag, attrs]) => [
        tag,
        Object.fromEntries(
          Object.entries(attrs)
            .filter(([, v]) => v !== undefined)
            .map(([k, v]) => [k, String(v)]),
        ),
      ]);
      expect(children(svg)).toEqual(want);
    },
  );

  it('draws nothing for an unknown name, and keeps sizes apart', () => {
    expect(iconMarkup('no-such-icon')).toBe('');
    expect(iconMarkup('plus', 13)).not.toBe(iconMarkup('plus', 14));
  });
});

describe('maskOf', () => {
  it('a row glyph as a mask image: a standalone SVG of the same drawing, opaque wherever it draws', () => {
    for (const name of ['git-branch', 'tag']) {
      const url = maskOf(iconMarkup(name, 13));
      const m = /^url\("data:image\/svg\+xml,([^"]*)"\)$/.exec(url);
      expect(m, name).not.toBeNull();
      const svg = decodeURIComponent(m![1]);
      expect(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg" ')).toBe(true);
      expect(svg).not.toMatch(/currentColor|class=|style=/);
      expect(svg).toContain('stroke="#000"');
      for (const [, attrs] of ICONS[name]) {
        for (const v of Object.values(attrs)) expect(svg).toContain(`="${v === 'currentColor' ? '#000' : v}"`);
      }
    }
  });
});
