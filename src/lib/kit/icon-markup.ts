// An icon of `ICONS` as one SVG string, for rows made by the dozen: one
// parse of a string costs far less than an icon component per row.
import { ICONS } from './icons';

const made = new Map<string, string>();

const escape = (v: string) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/** The same drawing the icon component makes, as markup; empty for an unknown name. */
export function iconMarkup(name: string, size = 16, stroke = 1.75): string {
  const key = `${name} ${size} ${stroke}`;
  let svg = made.get(key);
  if (svg !== undefined) return svg;
  const nodes = ICONS[name];
  if (!nodes) svg = '';
  else {
    const inner = nodes
      .map(([tag, attrs]) => {
        const list = Object.entries(attrs)
          .filter(([, v]) => v !== undefined)
          .map(([k, v]) => ` ${k}="${escape(String(v))}"`)
          .join('');
        return `<${tag}${list}></${tag}>`;
      })
      .join('');
    svg =
      `<svg class="icon" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="currentColor"` +
      ` stroke-width="${stroke}" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"` +
      ` style="display:inline-block;vertical-align:middle;flex-shrink:0">${inner}</svg>`;
  }
  made.set(key, svg);
  return svg;
}

// An icon's markup as a CSS mask image: rows that show the same glyph draw it
// from one image, with no SVG elements of their own.
export function maskOf(markup: string): string {
  const svg = markup
    .replace(/ (class|style|aria-hidden)="[^"]*"/g, '')
    .replace('<svg', '<svg xmlns="http://www.w3.org/2000/svg"')
    .replace(/currentColor/g, '#000');
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}
