// The persisted preferences, described once: each row gives the field of
// `prefs`, its key under "settings", its default and what a stored value must
// be. Reading the stored settings, setting one and persisting all go through
// this table.
import { app, type Settings } from './state.svelte';
import { persistSettings } from './persist.svelte';
import { DEFAULT_THEME, applyTheme, isDarkTheme } from '../kit/themes';

export const DEFAULT_AUTOFETCH_MINUTES = 10;

type Allowed<T> = readonly T[] | ((v: T) => boolean);

interface Row<T> {
  key: keyof Settings;
  fallback: T;
  // Values a stored or given value may take; anything else is the default.
  allowed?: Allowed<T>;
}

function row<T>(key: keyof Settings, fallback: T, allowed?: Allowed<T>): Row<T> {
  return { key, fallback, allowed };
}

export const SETTINGS = {
  theme: row('theme', DEFAULT_THEME),
  multiMode: row<'windows' | 'tabs'>('multi_mode', 'windows', ['windows', 'tabs']),
  showGravatar: row('show_gravatar', true),
  changesLayout: row<'flat' | 'tree'>('changes_layout', 'tree', ['flat', 'tree']),
  diffMode: row<'unified' | 'split'>('view_mode', 'unified', ['unified', 'split']),
  showGraph: row('show_graph', true),
  dateFormat: row<'relative' | 'absolute'>('date_format', 'relative', ['relative', 'absolute']),
  showAvatars: row('show_avatars', true),
  graphAllBranches: row('graph_all_branches', false),
  pullMode: row<'ff' | 'ff-only' | 'rebase'>('pull_mode', 'ff', ['ff', 'ff-only', 'rebase']),
  autoFetch: row('auto_fetch', true),
  // Taken unchanged from the file; the setter keeps it within 1 to 240.
  autoFetchMinutes: row('autofetch_interval', DEFAULT_AUTOFETCH_MINUTES),
  formatOnSave: row('format_on_save', false),
  indentWidth: row('indent_width', 2),
  indentSpaces: row('indent_spaces', true),
  editorWrap: row('editor_wrap', false),
  editorFontSize: row('editor_font_size', 13),
  explorerDensity: row<'compact' | 'modern'>('explorer_density', 'modern', ['compact', 'modern']),
  showIgnored: row('show_ignored', true),
};

type Table = typeof SETTINGS;
export type SettingName = keyof Table;
export type Prefs = { [K in SettingName]: Table[K]['fallback'] };

function defaults(): Prefs {
  const out: Record<string, unknown> = {};
  for (const [name, r] of Object.entries(SETTINGS)) out[name] = r.fallback;
  return out as Prefs;
}

// The window's copies of the settings, read by the views.
export const prefs = $state<Prefs>(defaults());

function accepts<T>(r: Row<T>, v: unknown): v is T {
  if (v === undefined || v === null || typeof v !== typeof r.fallback) return false;
  if (!r.allowed) return true;
  return typeof r.allowed === 'function' ? r.allowed(v as T) : r.allowed.includes(v as T);
}

// Copies `app.settings` into `prefs`; a stored value of another type or
// outside its allowed values means the default, and the file is not rewritten.
export function readSettings(): void {
  const stored = app.settings as Record<string, unknown>;
  const p = prefs as Record<string, unknown>;
  for (const [name, r] of Object.entries(SETTINGS) as [string, Row<unknown>][]) {
    const v = stored[r.key];
    p[name] = accepts(r, v) ? v : r.fallback;
  }
  applyTheme(prefs.theme);
  app.theme = prefs.theme;
}

// Sets one setting: its field, its stored key, then the whole settings object.
export async function setSetting<K extends SettingName>(name: K, value: Prefs[K]): Promise<void> {
  const r = SETTINGS[name] as Row<Prefs[K]>;
  if (!accepts(r, value)) return;
  prefs[name] = value;
  (app.settings as Record<string, unknown>)[r.key] = value;
  await persistSettings();
}

export function keepWithin(n: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(n)));
}

export function activeThemeIsDark(): boolean {
  return isDarkTheme(app.theme);
}

export async function setTheme(id: string): Promise<void> {
  app.theme = id;
  applyTheme(id);
  await setSetting('theme', id);
}

export async function setMultiMode(mode: 'windows' | 'tabs'): Promise<void> {
  const id = app.activeRepoId;
  if (mode === 'tabs' && id !== null && !app.openTabs.includes(id)) app.openTabs.push(id);
  await setSetting('multiMode', mode);
}

export const setShowGravatar = (on: boolean) => setSetting('showGravatar', on);
export const setAutoFetchMinutes = (minutes: number) => setSetting('autoFetchMinutes', keepWithin(minutes, 1, 240));
export const setEditorFontSize = (px: number) => setSetting('editorFontSize', keepWithin(px, 10, 22));

// For tests.
export function resetSettingsForTests(): void {
  Object.assign(prefs, defaults());
}
