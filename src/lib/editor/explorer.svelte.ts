// The project explorer's actions: the sidebar's mode, the open folders, the
// display settings, and making, renaming, deleting and duplicating files and
// folders. Each file action takes its repository when it starts and stops at
// the first await after which the window shows another one; what the editor
// holds for the moved or deleted paths is edited by that repository's id.
import { api } from '../core/api';
import { askYesNo } from '../core/shell';
import { baseName, dirName, isAtOrBelow, movedPath } from '../kit/paths';
import { run, uiPrompt } from '../store/frame.svelte';
import { setUI } from '../store/layout';
import { refresh } from '../store/refresh.svelte';
import { setSetting } from '../store/settings.svelte';
import { activeRepo, app, repoGuard, type SidebarMode } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { sectionForStatus } from '../worktree/changes-tree';
import type { Repo } from '../core/types';
import { dropTabsIn, movePathsIn, openInEditor } from './editor.svelte';

export type ExplorerDensity = 'compact' | 'modern';

// ---- sidebar and open folders ---------------------------------------------

export async function setSidebarMode(mode: SidebarMode): Promise<void> {
  await setUI({ sidebarMode: mode });
}

/** The sidebar's shortcuts: the mode chosen and the sidebar shown, in one write. */
export async function showSidebar(mode: SidebarMode): Promise<void> {
  await setUI({ sidebarMode: mode, navVisible: true });
}

export async function toggleExplorerDir(path: string): Promise<void> {
  const dirs = app.explorerDirs;
  await setUI({ explorerDirs: dirs.includes(path) ? dirs.filter((d) => d !== path) : [...dirs, path] });
}

/** The folders above a path, outermost first: "a/b/c.ts" gives "a", "a/b". */
export function ancestorDirs(path: string): string[] {
  const parts = path.split('/').slice(0, -1);
  return parts.map((_, i) => parts.slice(0, i + 1).join('/'));
}

export async function revealInExplorer(path: string): Promise<void> {
  const dirs = app.explorerDirs;
  const missing = ancestorDirs(path).filter((d) => d !== '' && !dirs.includes(d));
  await setUI({ explorerDirs: [...dirs, ...missing] });
}

/** The folder a new entry made from a row goes into: a folder itself, else the file's folder. */
export function parentDir(path: string, isDir: boolean): string {
  return isDir ? path : dirName(path);
}

export const setExplorerDensity = (density: ExplorerDensity) => setSetting('explorerDensity', density);
export const setShowIgnored = (on: boolean) => setSetting('showIgnored', on);

// ---- file actions ---------------------------------------------------------

// The repository an action works on, and whether the window still shows it.
interface Scope {
  repo: Repo;
  fresh: () => boolean;
}

function scope(): Scope | null {
  const repo = activeRepo();
  return repo ? { repo, fresh: repoGuard() } : null;
}

// Runs one command; its failure is the error toast of `run`.
async function done(work: () => Promise<unknown>): Promise<boolean> {
  return (await run(async () => (await work(), true))) === true;
}

// Asks for the name of a new entry inside the row's folder and makes it
// with `make`; answers its path, or null when the user gave none, the
// command failed or the window moved on.
async function makeEntry(
  s: Scope,
  title: string,
  placeholder: string,
  path: string,
  isDir: boolean,
  make: (repoPath: string, path: string) => Promise<void>,
): Promise<string | null> {
  const folder = parentDir(path, isDir);
  const answer = await uiPrompt({
    title,
    label: folder ? `Inside ${folder}/` : 'In the repository root',
    placeholder,
    confirmLabel: 'Create',
  });
  if (!s.fresh() || answer === null || answer.trim() === '') return null;
  const made = folder ? `${folder}/${answer.trim()}` : answer.trim();
  return (await done(() => make(s.repo.path, made))) && s.fresh() ? made : null;
}

export async function newFile(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  const made = s && (await makeEntry(s, 'New file', 'notes.md', path, isDir, api.createFile));
  if (!s || !made) return;
  await refresh();
  if (!s.fresh()) return;
  await revealInExplorer(made);
  if (s.fresh()) openInEditor(made);
}

export async function newFolder(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  const made = s && (await makeEntry(s, 'New folder', 'components', path, isDir, api.createDir));
  if (!s || !made) return;
  const slice = app.repo.editor;
  if (!slice.pendingDirs.includes(made)) slice.pendingDirs.push(made);
  await refresh();
  if (!s.fresh()) return;
  // Opens the new folder itself along with its ancestors.
  await revealInExplorer(`${made}/x`);
}

export async function renameEntry(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  if (!s) return;
  const base = baseName(path);
  const folderPart = path.slice(0, path.length - base.length);
  const answer = await uiPrompt({
    title: isDir ? 'Rename folder' : 'Rename file',
    label: path,
    value: base,
    confirmLabel: 'Rename',
  });
  if (!s.fresh() || answer === null || answer.trim() === '' || answer.trim() === base) return;
  const to = folderPart + answer.trim();
  if (!(await done(() => api.renamePath(s.repo.path, path, to)))) return;
  // The files moved on disk: the editor's tabs and texts of that repository
  // follow them even when the window shows another one by now.
  movePathsIn(s.repo.id, path, to);
  if (!s.fresh()) return;
  const view = app.repo;
  // The viewer shows the selection: a working file that moved is followed
  // there too, and shown as clean until the refresh tells its section.
  const sel = view.selected;
  const selMoved = sel?.kind === 'work' ? movedPath(sel.path, path, to) : null;
  if (selMoved !== null) view.selected = { kind: 'work', path: selMoved, section: null };
  view.editor.pendingDirs = view.editor.pendingDirs.map((d) => movedPath(d, path, to) ?? d);
  // Open folders stay open under their new names; the old names stay in the
  // list, which serves every repository.
  const dirs = app.explorerDirs;
  const opened = dirs.map((d) => movedPath(d, path, to)).filter((d): d is string => d !== null && !dirs.includes(d));
  if (opened.length > 0) await setUI({ explorerDirs: [...dirs, ...opened] });
  if (!s.fresh()) return;
  await refresh();
  if (!s.fresh()) return;
  const now = view.selected;
  if (selMoved !== null && now?.kind === 'work' && now.path === selMoved)
    view.selected = { kind: 'work', path: selMoved, section: sectionForStatus(view.status, selMoved) };
  notify('info', `Renamed to ${to}`);
}

export function deleteQuestion(path: string, isDir: boolean): string {
  const what = isDir ? 'folder and everything in it' : 'file';
  return `Delete ${path}?\n\nThis removes the ${what} from disk. It can be recovered with git only if it was already committed.`;
}

export async function deleteEntry(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  if (!s) return;
  if (!(await askYesNo(deleteQuestion(path, isDir))) || !s.fresh()) return;
  if (!(await done(() => api.deletePath(s.repo.path, path)))) return;
  // The question named the path: its tabs go without another one.
  await dropTabsIn(s.repo.id, path);
  if (!s.fresh()) return;
  const slice = app.repo.editor;
  slice.pendingDirs = slice.pendingDirs.filter((d) => !isAtOrBelow(d, path));
  await refresh();
  if (!s.fresh()) return;
  notify('info', `Deleted ${path}`);
}

export async function duplicateEntry(path: string): Promise<void> {
  const s = scope();
  if (!s) return;
  const copy = await run(() => api.duplicatePath(s.repo.path, path));
  if (copy === undefined || !s.fresh()) return;
  await refresh();
  if (!s.fresh()) return;
  await revealInExplorer(copy);
  if (s.fresh()) notify('info', `Created ${copy}`);
}
