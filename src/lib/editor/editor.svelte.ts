// Files, the editor and the explorer. Open tabs and unsaved text belong to
// the repository they were opened in: each repository keeps its own tabs,
// drafts and texts, so switching the window never mixes them and a draft is
// only ever written into the repository it was opened in.
import { api } from '../core/api';
import { actionOnActive, run } from '../store/frame.svelte';
import { setUI } from '../store/layout';
import { ensureTree, refresh } from '../store/refresh.svelte';
import { setSetting } from '../store/settings.svelte';
import { askYesNo } from '../core/shell';
import { baseName, isAtOrBelow, movedPath } from '../kit/paths';
import { activeRepo, app, type ViewerMode } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { sectionForStatus } from '../worktree/changes-tree';
import type { Repo } from '../core/types';

export interface OpenFile {
  path: string;
  draft: string | null;
  gotoLine?: number | null;
}

export interface RepoTabs {
  openFiles: OpenFile[];
  activeFile: string | null;
}

// The sidebar's mode, quick open, the viewer's mode and the explorer's open
// folders are window layout (`app`, store/ui-table.ts).
export const editor = $state<{
  // Tabs per repository id.
  tabs: Record<string, RepoTabs>;
  editorReload: { path: string; n: number };
}>({
  tabs: {},
  editorReload: { path: '', n: 0 },
});

// The texts live outside the store: a keystroke must not re-render a view.
// Keys carry the repository id, so equal paths of two repositories stay apart.
const buffers = new Map<string, string>();
const onDisk = new Map<string, string>();
const keyOf = (repoId: string, path: string) => `${repoId}\u0000${path}`;

const NO_TABS: RepoTabs = { openFiles: [], activeFile: null };

function tabsOf(repoId: string | null): RepoTabs {
  if (repoId === null) return NO_TABS;
  return editor.tabs[repoId] ?? NO_TABS;
}

function ownTabs(repoId: string): RepoTabs {
  if (!editor.tabs[repoId]) editor.tabs[repoId] = { openFiles: [], activeFile: null };
  return editor.tabs[repoId];
}

/** The tab strip of the window's repository. */
export function openFiles(): OpenFile[] {
  return tabsOf(app.activeRepoId).openFiles;
}

export function activeFile(): string | null {
  return tabsOf(app.activeRepoId).activeFile;
}

// ---- buffer access ------------------------------------------------------

export function editorDisk(path: string): string | undefined {
  const id = app.activeRepoId;
  return id === null ? undefined : onDisk.get(keyOf(id, path));
}

export function setEditorDisk(path: string, text: string): void {
  const id = app.activeRepoId;
  if (id !== null) onDisk.set(keyOf(id, path), text);
}

export function editorBuffer(path: string): string | undefined {
  const id = app.activeRepoId;
  return id === null ? undefined : buffers.get(keyOf(id, path));
}

function forgetIn(repoId: string, path: string): void {
  buffers.delete(keyOf(repoId, path));
  onDisk.delete(keyOf(repoId, path));
}

export function forgetBuffer(path: string): void {
  if (app.activeRepoId !== null) forgetIn(app.activeRepoId, path);
}

function moveTextsIn(id: string, from: string, to: string): void {
  for (const map of [buffers, onDisk]) {
    const text = map.get(keyOf(id, from));
    if (text === undefined) continue;
    map.set(keyOf(id, to), text);
    map.delete(keyOf(id, from));
  }
}

export function renameBuffer(from: string, to: string): void {
  flushEditor();
  const id = app.activeRepoId;
  if (id === null) return;
  moveTextsIn(id, from, to);
  const tabs = tabsOf(id);
  for (const f of tabs.openFiles) if (f.path === from) f.path = to;
  if (tabs.activeFile === from) tabs.activeFile = to;
}

/**
 * After `from` moved to `to` on disk in repository `id`: the texts of the
 * path, and the texts, tabs and active file of everything at or below it,
 * follow. Named by repository, so a move that finishes after the window
 * switched touches only the repository it was made in.
 */
export function movePathsIn(id: string, from: string, to: string): void {
  flushEditor();
  moveTextsIn(id, from, to);
  const tabs = tabsOf(id);
  for (const f of tabs.openFiles) {
    const moved = movedPath(f.path, from, to);
    if (moved === null) continue;
    if (f.path !== from) moveTextsIn(id, f.path, moved);
    f.path = moved;
  }
  const active = tabs.activeFile === null ? null : movedPath(tabs.activeFile, from, to);
  if (active !== null) tabs.activeFile = active;
}

/** Whether the tab of a path in the given repository holds unsaved text, and that repository's disk text. */
export function draftStateIn(id: string, path: string): { dirty: boolean; disk: string | undefined } {
  const f = tabsOf(id).openFiles.find((t) => t.path === path);
  return { dirty: f !== undefined && hasDraft(f), disk: onDisk.get(keyOf(id, path)) };
}

export function openFileFor(path: string): OpenFile | undefined {
  return openFiles().find((f) => f.path === path);
}

// The mounted editor may hold text it has not handed over yet (it hands it
// over when typing pauses); everything that reads drafts asks for it first.
let pendingText: (() => void) | null = null;

export function setEditorFlush(flush: (() => void) | null): void {
  pendingText = flush;
}

export function flushEditor(): void {
  pendingText?.();
}

const hasDraft = (f: OpenFile) => f.draft !== null && f.draft !== undefined;

export function isDirty(path: string): boolean {
  const f = openFileFor(path);
  return f !== undefined && hasDraft(f);
}

/** Unsaved text in any repository of this window: the close guard asks first. */
export function anyDirty(): boolean {
  flushEditor();
  return Object.values(editor.tabs).some((t) => t.openFiles.some(hasDraft));
}

export function dirtyNames(): string {
  flushEditor();
  return Object.values(editor.tabs)
    .flatMap((t) => t.openFiles.filter(hasDraft))
    .map((f) => baseName(f.path))
    .join(', ');
}

export function ensureOpenFile(path: string): void {
  const id = app.activeRepoId;
  if (id === null) return;
  const tabs = ownTabs(id);
  if (!tabs.openFiles.some((f) => f.path === path)) tabs.openFiles.push({ path, draft: null, gotoLine: null });
  tabs.activeFile = path;
}

export function setDraft(path: string, text: string): void {
  if (app.activeRepoId !== null) setDraftIn(app.activeRepoId, path, text);
}

/** setDraft for a named repository: a mounted editor keeps writing into the one it was opened in. */
export function setDraftIn(id: string, path: string, text: string): void {
  buffers.set(keyOf(id, path), text);
  const f = tabsOf(id).openFiles.find((t) => t.path === path);
  if (f) f.draft = text === onDisk.get(keyOf(id, path)) ? null : text;
}

export function takeGotoLine(path: string): number | null {
  const f = openFileFor(path);
  if (!f || !f.gotoLine) return null;
  const line = f.gotoLine;
  f.gotoLine = null;
  return line;
}

// ---- tabs ---------------------------------------------------------------

function selectWorkFile(path: string): void {
  app.repo.selected = { kind: 'work', path, section: sectionForStatus(app.repo.status, path) };
}

export function openInEditor(path: string, line?: number | null): void {
  const id = app.activeRepoId;
  if (id === null) return;
  const tabs = ownTabs(id);
  const f = tabs.openFiles.find((t) => t.path === path);
  if (f) {
    if (line) f.gotoLine = line;
  } else {
    tabs.openFiles.push({ path, draft: null, gotoLine: line || null });
  }
  tabs.activeFile = path;
  selectWorkFile(path);
  app.viewerMode = 'file';
  app.repo.centerView = 'file';
  app.repo.view = 'code';
}

// A search hit opens here: opening a file is the editor's, and the search
// area's actions take no other area's.
export function openSearchHit(path: string, line: number): void {
  openInEditor(path, line);
}

export async function closeEditorTab(path: string): Promise<boolean> {
  const id = app.activeRepoId;
  return id === null ? false : closeTabIn(id, path, true);
}

// Closes one tab of repository `id`; with `ask`, unsaved text is asked
// about first.
async function closeTabIn(id: string, path: string, ask: boolean): Promise<boolean> {
  flushEditor();
  const tabs = tabsOf(id);
  const f = tabs.openFiles.find((t) => t.path === path);
  if (!f) return false;
  if (ask && hasDraft(f) && !(await askYesNo(`${baseName(path)} has unsaved changes.\n\nClose without saving?`)))
    return false;
  const at = tabs.openFiles.indexOf(f);
  if (at < 0) return false;
  tabs.openFiles.splice(at, 1);
  forgetIn(id, path);
  if (tabs.activeFile !== path) return true;
  const next = tabs.openFiles[at] ?? tabs.openFiles[at - 1];
  if (next) {
    tabs.activeFile = next.path;
    if (app.activeRepoId === id) selectWorkFile(next.path);
  } else {
    tabs.activeFile = null;
    if (app.activeRepoId === id) {
      app.repo.selected = null;
      app.repo.centerView = 'graph';
    }
  }
  return true;
}

/**
 * After `path` was deleted in repository `id`: every tab at or below it
 * closes without a question, its unsaved text going with the file.
 */
export async function dropTabsIn(id: string, path: string): Promise<void> {
  flushEditor();
  forgetIn(id, path);
  for (const f of tabsOf(id).openFiles.filter((t) => isAtOrBelow(t.path, path))) await closeTabIn(id, f.path, false);
}

export async function closeOtherEditorTabs(path: string): Promise<void> {
  for (const f of openFiles().filter((t) => t.path !== path)) await closeEditorTab(f.path);
}

// ---- saving -------------------------------------------------------------

const CHANGED_ON_DISK = (name: string) =>
  `${name} has changed on disk since you opened it — probably a checkout, pull, or an edit from another program.\n\n` +
  `Saving now replaces those changes with what's in the editor.\n\nSave anyway?`;

/** False when the file changed on disk since it was read and the user said no. */
async function okToOverwrite(repo: Repo, path: string): Promise<boolean> {
  const known = onDisk.get(keyOf(repo.id, path));
  if (known === undefined) return true;
  let now;
  try {
    now = await api.getFileContent(repo.path, path);
  } catch {
    return true;
  }
  if (now.kind !== 'text' || ((now.text as string | null) ?? '') === known) return true;
  return askYesNo(CHANGED_ON_DISK(baseName(path)));
}

// After a write: the written text is the disk text; the draft clears only
// when nothing was typed while the write was out.
function markWritten(repoId: string, path: string, text: string): void {
  const k = keyOf(repoId, path);
  onDisk.set(k, text);
  const current = buffers.get(k);
  if (current === undefined) buffers.set(k, text);
  const f = tabsOf(repoId).openFiles.find((t) => t.path === path);
  if (f) f.draft = current === undefined || current === text ? null : current;
}

export async function saveFile(path: string, text: string): Promise<boolean> {
  const on = actionOnActive();
  if (!on) return false;
  const repo = on.repo;
  if (!(await okToOverwrite(repo, path))) return false;
  const ok = await on.run(async () => {
    await api.writeFile(repo.path, path, text);
    return true;
  });
  if (!ok) return false;
  markWritten(repo.id, path, text);
  await on.refresh();
  return true;
}

export async function saveAllFiles(): Promise<void> {
  flushEditor();
  const on = actionOnActive();
  if (!on) return;
  const repo = on.repo;
  const dirty = tabsOf(repo.id)
    .openFiles.filter(hasDraft)
    .map((f) => ({ path: f.path, text: f.draft as string }));
  if (dirty.length === 0) return;
  // Each file that changed on disk gets the same question as a single save.
  const chosen: typeof dirty = [];
  for (const d of dirty) if (await okToOverwrite(repo, d.path)) chosen.push(d);
  if (chosen.length === 0) return;
  let written = 0;
  await on.run(async () => {
    for (const d of chosen) {
      await api.writeFile(repo.path, d.path, d.text);
      markWritten(repo.id, d.path, d.text);
      written++;
    }
  });
  await on.refresh();
  if (written === chosen.length) on.notify('info', written === 1 ? 'Saved 1 file' : `Saved ${written} files`);
}

// ---- undoing ------------------------------------------------------------

export function canRevertDraft(path: string): boolean {
  return isDirty(path);
}

// A file has changes to restore when the status lists it (the tree's letter
// is the status's, so the tree need not be read for this).
export function canRestoreFromGit(path: string): boolean {
  return sectionForStatus(app.repo.status, path) !== null;
}

function raiseReload(path: string): void {
  editor.editorReload = { path, n: editor.editorReload.n + 1 };
}

export function revertDraft(path: string): void {
  flushEditor();
  const id = app.activeRepoId;
  if (id === null) return;
  const disk = onDisk.get(keyOf(id, path));
  const f = openFileFor(path);
  if (disk === undefined || !f || !hasDraft(f)) return;
  buffers.set(keyOf(id, path), disk);
  f.draft = null;
  raiseReload(path);
  notify('info', `Reverted unsaved edits to ${baseName(path)}`);
}

// A folder counts as tracked when any file below it is, since restore_path
// then restores rather than deletes.
function isTracked(path: string, isDir: boolean): boolean {
  const tracked = (status: string) => status !== '?';
  if (!isDir) return app.repo.tree.some((t) => t.path === path && tracked(t.status));
  const below = path + '/';
  return app.repo.tree.some((t) => t.path.startsWith(below) && tracked(t.status));
}

export function restoreQuestion(path: string, isDir: boolean, hasUnsaved: boolean): string {
  const what = isDir ? `everything in ${path}` : path;
  const parts = [
    isTracked(path, isDir)
      ? `Discard all changes to ${what}?`
      : `${what} has never been committed, so there is no version to go back to.\n\nDelete it?`,
  ];
  if (hasUnsaved) parts.push('Unsaved edits in the editor will be discarded too.');
  parts.push('This cannot be undone.');
  return parts.join('\n\n');
}

export async function restoreFromGit(path: string, isDir = false): Promise<void> {
  flushEditor();
  const repo = activeRepo();
  if (!repo) return;
  // Whether the path is tracked is the tree's to tell.
  await ensureTree();
  if (app.activeRepoId !== repo.id) return;
  if (!(await askYesNo(restoreQuestion(path, isDir, isDirty(path))))) return;
  const outcome = await run(() => api.restorePath(repo.path, path));
  if (!outcome || app.activeRepoId !== repo.id) return;
  forgetIn(repo.id, path);
  const f = openFileFor(path);
  if (f) f.draft = null;
  if (outcome.action === 'removed') {
    for (const t of openFiles().filter((o) => isAtOrBelow(o.path, path))) {
      if (t.path === path) t.draft = null;
      await closeEditorTab(t.path);
    }
    await refresh();
    notify('info', `Removed ${path}`);
    return;
  }
  // The file is clean now: keep it on screen through the refresh, which
  // would drop a selection whose section no longer lists it.
  const shown = () => app.repo.selected?.kind === 'work' && app.repo.selected.path === path;
  if (shown()) app.repo.selected = { kind: 'work', path, section: null };
  await refresh();
  if (shown()) app.repo.selected = { kind: 'work', path, section: sectionForStatus(app.repo.status, path) };
  raiseReload(path);
  notify('info', `Restored ${baseName(path)} from the last commit`);
}

// ---- viewer modes and preferences ---------------------------------------

export function setViewerMode(mode: ViewerMode): void {
  void setUI({ viewerMode: mode });
}

export const setDiffMode = (mode: 'unified' | 'split') => setSetting('diffMode', mode);
export const setFormatOnSave = (on: boolean) => setSetting('formatOnSave', on);
export const setIndentWidth = (n: number) => setSetting('indentWidth', n);
export const setIndentSpaces = (on: boolean) => setSetting('indentSpaces', on);
export const setEditorWrap = (on: boolean) => setSetting('editorWrap', on);

// For tests.
export function resetEditorForTests(): void {
  editor.tabs = {};
  editor.editorReload = { path: '', n: 0 };
  app.viewerMode = 'diff';
  buffers.clear();
  onDisk.clear();
}
