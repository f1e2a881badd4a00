// The twelve colour themes. Their palettes live in the stylesheet (one block
// per id); applying a theme is one attribute write on the document root.

export interface ThemeDef {
  id: string;
  name: string;
  dark: boolean;
  swatch: [string, string, string];
}

export const DEFAULT_THEME = 'brimwater';

export const THEMES: ThemeDef[] = [
  { id: 'brimwater', name: 'Brimwater', dark: true, swatch: ['#0d1310', '#34c56e', '#9be7b6'] },
  { id: 'obsidian', name: 'Obsidian', dark: true, swatch: ['#08090c', '#7c8cff', '#a78bfa'] },
  { id: 'tidepool', name: 'Tidepool', dark: true, swatch: ['#0a0e16', '#2dd4bf', '#818cf8'] },
  { id: 'monokai', name: 'Monokai', dark: true, swatch: ['#1e1f1c', '#a6e22e', '#fd971f'] },
  { id: 'mariana', name: 'Mariana', dark: true, swatch: ['#2b333b', '#6699cc', '#5fb3b3'] },
  { id: 'dracula', name: 'Dracula', dark: true, swatch: ['#21222c', '#bd93f9', '#ff79c6'] },
  { id: 'one-dark', name: 'One Dark', dark: true, swatch: ['#21252b', '#61afef', '#c678dd'] },
  { id: 'nord', name: 'Nord', dark: true, swatch: ['#2e3440', '#88c0d0', '#81a1c1'] },
  { id: 'tokyo-night', name: 'Tokyo Night', dark: true, swatch: ['#1a1b26', '#7aa2f7', '#bb9af7'] },
  { id: 'solarized-dark', name: 'Solarized Dark', dark: true, swatch: ['#002b36', '#2aa198', '#6c71c4'] },
  { id: 'light', name: 'Light', dark: false, swatch: ['#ffffff', '#0d9488', '#6366f1'] },
  { id: 'solarized-light', name: 'Solarized Light', dark: false, swatch: ['#fdf6e3', '#2aa198', '#6c71c4'] },
];

export function isDarkTheme(id: string): boolean {
  return THEMES.find((t) => t.id === id)?.dark ?? true;
}

export function applyTheme(id: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-theme', String(id));
}
