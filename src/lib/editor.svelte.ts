// Files, the editor and the explorer: open tabs and unsaved text belong to
// the window, keyed by repository-relative path.
import { persistUI } from './persist.svelte';
import { app } from './state.svelte';

export interface OpenFile {
  path: string;
  draft: string | null;
  gotoLine?: number | null;
}

export type SidebarMode = 'refs' | 'files' | 'search';

export const editor = $state<{
  openFiles: OpenFile[];
  activeFile: string | null;
  editorReload: { path: string; n: number };
  quickOpen: boolean;
  sidebarMode: SidebarMode;
  explorerDirs: string[];
  pendingDirs: string[];
  viewerMode: 'diff' | 'file';
}>({
  openFiles: [],
  activeFile: null,
  editorReload: { path: '', n: 0 },
  quickOpen: false,
  sidebarMode: 'refs',
  explorerDirs: [],
  pendingDirs: [],
  viewerMode: 'diff',
});

const hasDraft = (f: OpenFile) => f.draft !== null && f.draft !== undefined;

export function anyDirty(): boolean {
  return editor.openFiles.some(hasDraft);
}

export function dirtyNames(): string {
  return editor.openFiles
    .filter(hasDraft)
    .map((f) => f.path.slice(f.path.lastIndexOf('/') + 1))
    .join(', ');
}

export async function saveAllFiles(): Promise<void> {}

export function openQuickOpen(): void {
  if (app.activeRepoId !== null) editor.quickOpen = true;
}

export function closeQuickOpen(): void {
  editor.quickOpen = false;
}

export async function setSidebarMode(mode: SidebarMode): Promise<void> {
  editor.sidebarMode = mode;
  app.ui.sidebar_mode = mode;
  await persistUI();
}
