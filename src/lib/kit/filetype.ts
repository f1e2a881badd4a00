// File-type badges by extension.

export interface Badge {
  label: string;
  bg: string;
  fg: string;
}

const TABLE: [string[], string, string][] = [
  [['ts', 'tsx', 'mts', 'cts'], 'TS', '#3178c6'],
  [['js', 'jsx', 'mjs', 'cjs'], 'JS', '#f1dd35'],
  [['vue'], 'VUE', '#42b883'],
  [['svelte'], 'SV', '#ff3e00'],
  [['json', 'jsonc'], '{}', '#cbcb41'],
  [['html', 'htm'], '<>', '#e34c26'],
  [['css'], 'CSS', '#519aba'],
  [['scss', 'sass'], 'SC', '#cc6699'],
  [['less'], 'LE', '#2a4d69'],
  [['py'], 'PY', '#4b8bbe'],
  [['rs'], 'RS', '#dea584'],
  [['go'], 'GO', '#00add8'],
  [['rb'], 'RB', '#cc342d'],
  [['java'], 'JV', '#b07219'],
  [['kt', 'kts'], 'KT', '#a97bff'],
  [['c'], 'C', '#5a93c7'],
  [['h'], 'H', '#5a93c7'],
  [['cpp', 'cc'], 'C+', '#f34b7d'],
  [['hpp'], 'H+', '#f34b7d'],
  [['cs'], 'C#', '#68217a'],
  [['php'], 'PHP', '#777bb3'],
  [['swift'], 'SW', '#f05138'],
  [['sh', 'bash', 'zsh'], 'SH', '#89e051'],
  [['yaml', 'yml'], 'YML', '#cb171e'],
  [['toml'], 'TOM', '#9c4221'],
  [['md', 'markdown'], 'MD', '#519aba'],
  [['sql'], 'SQL', '#e38c00'],
  [['xml'], 'XML', '#0060ac'],
  [['lua'], 'LUA', '#000080'],
  [['lock'], 'LK', '#7a7a7a'],
  [['gitignore'], 'GIT', '#f14e32'],
  [['env'], 'ENV', '#e3b341'],
  [['png', 'jpg', 'jpeg', 'gif', 'webp', 'ico', 'avif'], 'IMG', '#a259ff'],
  [['svg'], 'SVG', '#ffb13b'],
];

export function textColor(hex: string): string {
  const h = hex.replace('#', '');
  const r = parseInt(h.slice(0, 2), 16);
  const g = parseInt(h.slice(2, 4), 16);
  const b = parseInt(h.slice(4, 6), 16);
  return 0.299 * r + 0.587 * g + 0.114 * b > 150 ? '#15171c' : '#ffffff';
}

const BADGES = new Map<string, Badge>();
for (const [exts, label, bg] of TABLE) {
  for (const ext of exts) BADGES.set(ext, { label, bg, fg: textColor(bg) });
}

export function iconFor(name: string): Badge {
  const dot = name.lastIndexOf('.');
  const ext = (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
  const known = BADGES.get(ext);
  if (known) return known;
  return { label: ext === '' ? '•' : ext.slice(0, 3).toUpperCase(), bg: '#3a3f4b', fg: '#c9ced8' };
}
