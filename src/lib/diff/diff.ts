// The parts of the code and diff views that need no DOM: patch line classes,
// binary detection, the all-added patch of an untracked file and the syntax
// mode chosen by extension. The views themselves live in
// components/codemirror.ts.

/** A line that says git found the file binary. Only whole lines count: a text diff that mentions the words stays text. */
export function isBinaryPatch(patch: string): boolean {
  // Most diffs hold neither phrase: two searches answer without splitting a long text into lines.
  if (!patch.includes('GIT binary patch') && !patch.includes('Binary files ')) return false;
  for (const raw of patch.split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line === 'GIT binary patch') return true;
    if (line.startsWith('Binary files ') && line.endsWith(' differ')) return true;
  }
  return false;
}

/** An untracked file as one hunk of added lines numbered from 1. */
export function toAddedPatch(text: string): string {
  const pieces = text.split('\n');
  if (pieces[pieces.length - 1] === '') pieces.pop();
  const lines = [`@@ -0,0 +1,${pieces.length} @@ untracked (new file)`];
  for (const piece of pieces) lines.push('+' + piece);
  return lines.join('\n');
}

export type PatchLineClass = 'meta' | 'hunk' | 'added' | 'removed' | null;

/** The line class of the unified view: the first rule that matches the line's start. */
export function patchLineClass(line: string): PatchLineClass {
  if (line.startsWith('+++') || line.startsWith('---')) return 'meta';
  if (line.startsWith('@@')) return 'hunk';
  if (
    line.startsWith('diff ') ||
    line.startsWith('index ') ||
    line.startsWith('new file') ||
    line.startsWith('deleted file')
  )
    return 'meta';
  if (line.startsWith('+')) return 'added';
  if (line.startsWith('-')) return 'removed';
  return null;
}

export type LanguageId =
  | 'javascript'
  | 'typescript'
  | 'tsx'
  | 'json'
  | 'html'
  | 'css'
  | 'markdown'
  | 'python'
  | 'rust'
  | 'yaml'
  | 'go'
  | 'ruby'
  | 'shell'
  | 'toml'
  | 'c'
  | 'cpp'
  | 'java'
  | 'csharp'
  | 'kotlin'
  | 'scala'
  | 'objectivec'
  | 'swift'
  | 'lua'
  | 'perl'
  | 'sql'
  | 'xml';

const LANGUAGE_TABLE: [string, LanguageId][] = [
  ['js mjs cjs jsx', 'javascript'],
  ['ts mts cts', 'typescript'],
  ['tsx', 'tsx'],
  ['json jsonc', 'json'],
  ['html htm svelte vue', 'html'],
  ['css scss less', 'css'],
  ['md markdown', 'markdown'],
  ['py', 'python'],
  ['rs', 'rust'],
  ['yaml yml', 'yaml'],
  ['go', 'go'],
  ['rb', 'ruby'],
  ['sh bash zsh', 'shell'],
  ['toml', 'toml'],
  ['c h', 'c'],
  ['cpp cc cxx hpp hh', 'cpp'],
  ['java', 'java'],
  ['cs', 'csharp'],
  ['kt kts', 'kotlin'],
  ['scala', 'scala'],
  ['m mm', 'objectivec'],
  ['swift', 'swift'],
  ['lua', 'lua'],
  ['pl pm', 'perl'],
  ['sql', 'sql'],
  ['xml svg', 'xml'],
];

const LANGUAGE_BY_EXT = new Map<string, LanguageId>(
  LANGUAGE_TABLE.flatMap(([exts, id]) => exts.split(' ').map((e) => [e, id] as [string, LanguageId])),
);

/** The syntax mode of an extension (lower-cased by the caller, as `FileContent.ext` is); null is plain text. */
export function languageIdForExt(ext: string): LanguageId | null {
  return LANGUAGE_BY_EXT.get(ext) ?? null;
}

export interface Palette {
  comment: string;
  keyword: string;
  string: string;
  number: string;
  func: string;
  type: string;
  prop: string;
  variable: string;
  tag: string;
  operator: string;
  invalid: string;
}

const PALETTE_KEYS: (keyof Palette)[] = [
  'comment',
  'keyword',
  'string',
  'number',
  'func',
  'type',
  'prop',
  'variable',
  'tag',
  'operator',
  'invalid',
];

const PALETTE_ROWS: [string, string][] = [
  ['brimwater', '#5f7468 #d18cf0 #9be7b6 #f0a868 #6fb1ff #ffcb6b #5fd0c5 #e8efe9 #f08c8c #9fb0a6 #f87171'],
  ['obsidian', '#6e7a8a #c792ea #a5d6a7 #f78c6c #82aaff #ffcb6b #80cbc4 #e9ebf0 #f07178 #9aa7b8 #ff5370'],
  ['tidepool', '#6e7a8a #c792ea #a5d6a7 #f78c6c #82aaff #ffcb6b #80cbc4 #e7edf5 #f07178 #9aa7b8 #ff5370'],
  ['mariana', '#a6acb9 #c594c5 #99c794 #f9ae58 #6699cc #fac863 #5fb3b3 #d8dee9 #ec5f67 #5fb3b3 #ec5f67'],
  ['monokai', '#75715e #f92672 #e6db74 #ae81ff #a6e22e #66d9ef #a6e22e #f8f8f2 #f92672 #f92672 #f92672'],
  ['dracula', '#6272a4 #ff79c6 #f1fa8c #bd93f9 #50fa7b #8be9fd #50fa7b #f8f8f2 #ff79c6 #ff79c6 #ff5555'],
  ['one-dark', '#5c6370 #c678dd #98c379 #d19a66 #61afef #e5c07b #e06c75 #abb2bf #e06c75 #56b6c2 #e06c75'],
  ['nord', '#616e88 #81a1c1 #a3be8c #b48ead #88c0d0 #8fbcbb #d8dee9 #d8dee9 #81a1c1 #81a1c1 #bf616a'],
  ['tokyo-night', '#565f89 #bb9af7 #9ece6a #ff9e64 #7aa2f7 #2ac3de #73daca #c0caf5 #f7768e #89ddff #f7768e'],
  ['solarized-dark', '#586e75 #859900 #2aa198 #d33682 #268bd2 #b58900 #2aa198 #93a1a1 #268bd2 #859900 #dc322f'],
  ['light', '#6e7781 #cf222e #0a3069 #0550ae #8250df #953800 #116329 #1f2328 #116329 #57606a #cf222e'],
  ['solarized-light', '#93a1a1 #859900 #2aa198 #d33682 #268bd2 #b58900 #2aa198 #657b83 #268bd2 #859900 #dc322f'],
];

export const PALETTES: Record<string, Palette> = Object.fromEntries(
  PALETTE_ROWS.map(([id, colours]) => {
    const values = colours.split(' ');
    return [id, Object.fromEntries(PALETTE_KEYS.map((k, i) => [k, values[i]])) as unknown as Palette];
  }),
);

/** The palette of a theme; an id without one takes `brimwater` when dark, `light` otherwise. */
export function paletteFor(themeId: string, dark: boolean): Palette {
  return Object.hasOwn(PALETTES, themeId) ? PALETTES[themeId] : PALETTES[dark ? 'brimwater' : 'light'];
}
