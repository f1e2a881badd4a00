// Setters of the persisted preferences: each keeps its `app` field and its
// key of "settings" equal, then writes the whole settings object.
import { applyTheme, isDarkTheme } from './themes';
import { app, persistAccountPrefs, persistSettings, refresh, startAutoFetch } from './store.svelte';
import { reloadPrsAfterAccountChange } from './services';

function put(key: string, value: unknown): Promise<void> {
  app.settings[key] = value;
  return persistSettings();
}

export function activeThemeIsDark(): boolean {
  return isDarkTheme(app.theme);
}

export async function setTheme(id: string): Promise<void> {
  app.theme = id;
  app.settings.theme = id;
  applyTheme(id);
  await persistSettings();
}

export async function setMultiMode(mode: 'windows' | 'tabs'): Promise<void> {
  app.multiMode = mode;
  app.settings.multi_mode = mode;
  const id = app.activeRepoId;
  if (mode === 'tabs' && id !== null && !app.openTabs.includes(id)) app.openTabs.push(id);
  await persistSettings();
}

export async function setShowGravatar(on: boolean): Promise<void> {
  app.showGravatar = on;
  await put('show_gravatar', on);
}

export async function setShowGraph(on: boolean): Promise<void> {
  app.showGraph = on;
  await put('show_graph', on);
}

export async function setShowAvatars(on: boolean): Promise<void> {
  app.showAvatars = on;
  await put('show_avatars', on);
}

export async function setDateFormat(format: 'relative' | 'absolute'): Promise<void> {
  app.dateFormat = format;
  await put('date_format', format);
}

export async function setGraphAllBranches(on: boolean): Promise<void> {
  app.graphAllBranches = on;
  await put('graph_all_branches', on);
  await refresh();
}

export async function setAutoFetch(on: boolean): Promise<void> {
  app.autoFetch = on;
  await put('auto_fetch', on);
  startAutoFetch();
}

export function keepWithin(n: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(n)));
}

export async function setAutoFetchMinutes(minutes: number): Promise<void> {
  const v = keepWithin(minutes, 1, 240);
  app.autoFetchMinutes = v;
  await put('autofetch_interval', v);
}

export async function setExplorerDensity(density: 'compact' | 'modern'): Promise<void> {
  app.explorerDensity = density;
  await put('explorer_density', density);
}

export async function setShowIgnored(on: boolean): Promise<void> {
  app.showIgnored = on;
  await put('show_ignored', on);
}

export async function setEditorFontSize(px: number): Promise<void> {
  const v = keepWithin(px, 10, 22);
  app.editorFontSize = v;
  await put('editor_font_size', v);
}

export async function setIndentWidth(width: number): Promise<void> {
  app.indentWidth = width;
  await put('indent_width', width);
}

export async function setIndentSpaces(spaces: boolean): Promise<void> {
  app.indentSpaces = spaces;
  await put('indent_spaces', spaces);
}

export async function setFormatOnSave(on: boolean): Promise<void> {
  app.formatOnSave = on;
  await put('format_on_save', on);
}

export async function setEditorWrap(on: boolean): Promise<void> {
  app.editorWrap = on;
  await put('editor_wrap', on);
}

export async function setDiffMode(mode: 'unified' | 'split'): Promise<void> {
  app.diffMode = mode;
  await put('view_mode', mode);
}

export async function setDefaultAccount(user: string | null): Promise<void> {
  app.accountPrefs = { ...app.accountPrefs, default: user };
  await persistAccountPrefs();
  await reloadPrsAfterAccountChange();
}

export async function setRepoAccount(repoPath: string, user: string | null): Promise<void> {
  const byRepo = { ...app.accountPrefs.byRepo };
  if (user === null) delete byRepo[repoPath];
  else byRepo[repoPath] = user;
  app.accountPrefs = { ...app.accountPrefs, byRepo };
  await persistAccountPrefs();
  const active = app.repos.find((r) => r.id === app.activeRepoId);
  if (active && active.path === repoPath) await reloadPrsAfterAccountChange();
}
