// The project explorer's actions: the sidebar's mode, the open folders, the
// display settings, and making, renaming, deleting and duplicating files and
// folders. Each file action takes its repository when it starts; what comes
// of it is that repository's (see `Scope`), and what the editor holds for the
// moved or deleted paths is edited by that repository's id.
import { api } from '../core/api';
import { askYesNo } from '../core/shell';
import { baseName, dirName, isAtOrBelow, movedPath } from '../kit/paths';
import { actionOnActive, uiPrompt, type RepoAction } from '../store/frame.svelte';
import { setUI } from '../store/layout';
import { setSetting } from '../store/settings.svelte';
import { app, repoGuard, type RepoView, type SidebarMode } from '../store/state.svelte';
import { sectionForStatus } from '../worktree/changes-tree';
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

// The repository an action works on, the view it was started from, and
// whether that view is still shown. What the action's answer does to a view
// (reveal, open, follow the selection) happens only there; its toast and the
// refresh after it are the repository's, whatever the window shows by then.
interface Scope {
  on: RepoAction;
  view: RepoView;
  fresh: () => boolean;
}

function scope(): Scope | null {
  const on = actionOnActive();
  return on ? { on, view: app.repo, fresh: repoGuard() } : null;
}

// Runs one command; its failure is the repository's error toast.
async function done(s: Scope, work: () => Promise<unknown>): Promise<boolean> {
  return (await s.on.run(async () => (await work(), true))) === true;
}

// Asks for the name of a new entry inside the row's folder and makes it
// with `make`; answers its path, or null when the user gave none, the
// window moved on before it was made, or the command failed.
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
  return (await done(s, () => make(s.on.repo.path, made))) ? made : null;
}

export async function newFile(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  const made = s && (await makeEntry(s, 'New file', 'notes.md', path, isDir, api.createFile));
  if (!s || !made) return;
  await s.on.refresh();
  if (!s.fresh()) return;
  await revealInExplorer(made);
  if (s.fresh()) openInEditor(made);
}

export async function newFolder(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  const made = s && (await makeEntry(s, 'New folder', 'components', path, isDir, api.createDir));
  if (!s || !made) return;
  const slice = s.view.editor;
  if (!slice.pendingDirs.includes(made)) slice.pendingDirs.push(made);
  await s.on.refresh();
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
  if (!(await done(s, () => api.renamePath(s.on.repo.path, path, to)))) return;
  // The files moved on disk: the editor's tabs and texts of that repository
  // follow them even when the window shows another one by now.
  movePathsIn(s.on.repo.id, path, to);
  const view = s.view;
  let selMoved: string | null = null;
  if (s.fresh()) {
    // The viewer shows the selection: a working file that moved is followed
    // there too, and shown as clean until the refresh tells its section.
    const sel = view.selected;
    selMoved = sel?.kind === 'work' ? movedPath(sel.path, path, to) : null;
    if (selMoved !== null) view.selected = { kind: 'work', path: selMoved, section: null };
    view.editor.pendingDirs = view.editor.pendingDirs.map((d) => movedPath(d, path, to) ?? d);
    // Open folders stay open under their new names; the old names stay in the
    // list, which serves every repository.
    const dirs = app.explorerDirs;
    const opened = dirs.map((d) => movedPath(d, path, to)).filter((d): d is string => d !== null && !dirs.includes(d));
    if (opened.length > 0) await setUI({ explorerDirs: [...dirs, ...opened] });
  }
  await s.on.refresh();
  const now = view.selected;
  if (s.fresh() && selMoved !== null && now?.kind === 'work' && now.path === selMoved)
    view.selected = { kind: 'work', path: selMoved, section: sectionForStatus(view.status, selMoved) };
  s.on.notify('info', `Renamed to ${to}`);
}

export function deleteQuestion(path: string, isDir: boolean): string {
  const what = isDir ? 'folder and everything in it' : 'file';
  return `Delete ${path}?\n\nThis removes the ${what} from disk. It can be recovered with git only if it was already committed.`;
}

export async function deleteEntry(path: string, isDir: boolean): Promise<void> {
  const s = scope();
  if (!s) return;
  if (!(await askYesNo(deleteQuestion(path, isDir))) || !s.fresh()) return;
  if (!(await done(s, () => api.deletePath(s.on.repo.path, path)))) return;
  // The question named the path: its tabs go without another one.
  await dropTabsIn(s.on.repo.id, path);
  const slice = s.view.editor;
  slice.pendingDirs = slice.pendingDirs.filter((d) => !isAtOrBelow(d, path));
  await s.on.refresh();
  s.on.notify('info', `Deleted ${path}`);
}

export async function duplicateEntry(path: string): Promise<void> {
  const s = scope();
  if (!s) return;
  const copy = await s.on.run(() => api.duplicatePath(s.on.repo.path, path));
  if (copy === undefined) return;
  await s.on.refresh();
  if (s.fresh()) await revealInExplorer(copy);
  s.on.notify('info', `Created ${copy}`);
}
