// The working tree: selecting a changed file, staging, unstaging and
// discarding, partial staging, committing and the changes list's settings.
// Every change is followed by the repository refresh (store/refresh).
import { api } from '../core/api';
import { discardQuestion, stageAllPaths, toggledKeys, type ChangesLayout } from './changes-tree';
import { applyPicks, type PickHolder } from '../diff/line-picks';
import type { ApplyMode, Hunk, ParsedFile } from '../diff/patch';
import { AMEND_PUSHED_QUESTION, committedToast } from './commit-message';
import { conflictsUnder, hasConflictMarkers, markersQuestion } from './conflict-markers';
import { actionOnActive, type RepoAction } from '../store/frame.svelte';
import { setUI } from '../store/layout';
import { rereadFiles } from '../store/refresh.svelte';
import { setSetting } from '../store/settings.svelte';
import { baseName } from '../kit/paths';
import { askYesNo } from '../core/shell';
import { activeRepo, app } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { Section, StatusResult } from '../core/types';

// ---- staging, unstaging, discarding ---------------------------------------

export function selectFile(path: string, section: Section | null): void {
  app.repo.selected = { kind: 'work', path, section };
  app.viewerMode = 'diff';
  app.repo.centerView = 'file';
}

// Runs one changing call on the active repository, then refreshes whatever
// came of it, so the lists show what actually happened.
async function changeThenRefresh(
  work: (repoPath: string, on: RepoAction) => Promise<unknown>,
  on = actionOnActive(),
): Promise<boolean> {
  if (!on) return false;
  let ok = false;
  let reading: Promise<void> | undefined;
  await on.run(async () => {
    try {
      await work(on.repo.path, on);
      ok = true;
    } finally {
      // The reads go out the moment git is done, ahead of the views'
      // update for the busy flag's end.
      reading = on.refresh();
    }
  });
  await reading;
  return ok;
}

// Staging a conflicted file marks its conflict resolved, so one that still
// holds its markers is staged only after a yes. Every staging of the page
// comes through here; one the window left before it began is not begun.
async function markersCleared(on: RepoAction, paths: readonly string[]): Promise<boolean> {
  const st = app.repo.status;
  if (!st) return true;
  const conflicted = conflictsUnder(paths, st.conflicts);
  if (conflicted.length === 0) return true;
  const live = () => on.shown();
  const texts = await Promise.all(
    conflicted.map((path) =>
      api.getFileContent(on.repo.path, path).then(
        (c) => c.text,
        // A side that deleted the file leaves no text to hold markers.
        () => null,
      ),
    ),
  );
  for (let i = 0; i < conflicted.length; i++) {
    if (!live()) return false;
    const text = texts[i];
    if (text !== null && hasConflictMarkers(text) && !(await askYesNo(markersQuestion(conflicted[i])))) return false;
  }
  return live();
}

// The paths one after another; the first failure ends the run.
async function stagePaths(paths: readonly string[], force: boolean): Promise<boolean> {
  const on = actionOnActive();
  if (!on || !(await markersCleared(on, paths))) return false;
  return changeThenRefresh(async (p) => {
    for (const path of paths) await api.stagePath(p, path, force);
  }, on);
}

export const stage = (path: string, force = false) => stagePaths([path], force);

export async function stageIgnored(path: string): Promise<void> {
  const name = baseName(path);
  const question = `${path} is excluded by .gitignore.\n\nAdding it will commit ${name} to the repository, overriding that rule. Files are often ignored because they contain local settings or secrets — check its contents first.\n\nAdd it anyway?`;
  const on = actionOnActive();
  if (!on || !(await askYesNo(question))) return;
  if (await stage(path, true)) on.notify('info', `Added ${name} (overriding .gitignore)`);
}

export async function unstage(path: string): Promise<void> {
  await changeThenRefresh((p) => api.unstagePath(p, path));
}

// Asks first ("no" leaves the file as it was); an untracked file is deleted.
export async function discard(path: string, section: Section): Promise<void> {
  if (!(await askYesNo(discardQuestion(path, section)))) return;
  await changeThenRefresh((p) => api.discardPath(p, path, section === 'untracked'));
}

export async function stageAll(): Promise<void> {
  const st = app.repo.status;
  if (!activeRepo() || !st) return;
  // Taken as the action starts: later refreshes do not add to it.
  await stagePaths(stageAllPaths(st), false);
}

export function changeCount(st: StatusResult): number {
  return st.staged.length + st.unstaged.length + st.untracked.length + st.conflicts.length;
}

export function discardAllQuestion(n: number): string {
  return `Discard ALL ${n} change${n === 1 ? '' : 's'} in the working tree?\n\nThis resets tracked files to HEAD and deletes untracked files. It cannot be undone.`;
}

export async function discardAll(): Promise<void> {
  const st = app.repo.status;
  if (!activeRepo() || !st) return;
  const n = changeCount(st);
  if (n === 0) return;
  if (!(await askYesNo(discardAllQuestion(n)))) return;
  await changeThenRefresh(async (p, on) => {
    await api.discardAll(p);
    on.notify('info', 'Discarded all changes');
  });
}

// ---- partial staging ------------------------------------------------------

// A rejected patch leaves the lists as they were: no refresh after a
// failure. The diff is read again all the same: a view that no longer
// matches the file must not stay on screen.
export async function applyHunk(patch: string, cached: boolean, reverse: boolean): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  let ok = false;
  await on.run(async () => {
    await api.applyPatch(on.repo.path, patch, cached, reverse);
    ok = true;
  });
  if (ok) await on.refresh();
  else if (on.shown()) rereadFiles();
}

// The diff view's hunk and line buttons: one hunk, or its picked lines, in a
// mode; a discard asks first.
export function applyHunkPicks(
  holder: PickHolder,
  file: ParsedFile,
  hunk: Hunk,
  mode: ApplyMode,
  partial: boolean,
  path: string,
): Promise<void> {
  const deps = { confirm: askYesNo, applyHunk, notifyError: (text: string) => notify('error', text) };
  return applyPicks(holder, deps, file, hunk, mode, partial, path);
}

// ---- commit ---------------------------------------------------------------

// The commit box of one repository: what the user typed there, and whether a
// commit of it runs. Kept for the window's life (never stored), one per
// repository path, so a text never follows the user into another repository
// and a commit that ends while another is shown clears only its own box.
export class CommitDraft {
  subject = $state('');
  body = $state('');
  committing = $state(false);
}

const drafts = new Map<string, CommitDraft>();

/** The box of the repository at `repoPath`; a throwaway one without a repository. */
export function commitDraft(repoPath: string | null | undefined): CommitDraft {
  if (!repoPath) return new CommitDraft();
  let draft = drafts.get(repoPath);
  if (!draft) drafts.set(repoPath, (draft = new CommitDraft()));
  return draft;
}

export async function commit(message: string, amend: boolean): Promise<boolean> {
  const on = actionOnActive();
  if (!on) return false;
  let ok = false;
  const draft = commitDraft(on.repo.path);
  draft.committing = true;
  // The window may have moved on while hooks ran: the outcome is this repository's.
  await on.runAction('commit', async () => {
    const result = await api.commit(on.repo.path, message, amend);
    ok = true;
    on.notify('info', committedToast(result.summary));
  });
  draft.committing = false;
  // What was committed leaves the box it was typed in, whichever is shown now.
  if (ok) draft.subject = draft.body = '';
  await on.refresh();
  return ok;
}

export async function headIsPushed(): Promise<boolean> {
  const repo = activeRepo();
  if (!repo) return false;
  try {
    return await api.headIsPushed(repo.path);
  } catch {
    return false;
  }
}

// Amending a commit already on the upstream asks first; false when the user
// said no or the amend failed.
export async function amend(message: string): Promise<boolean> {
  if ((await headIsPushed()) && !(await askYesNo(AMEND_PUSHED_QUESTION))) return false;
  return commit(message, true);
}

// ---- the changes list's settings -------------------------------------------

export async function setChangesLayout(layout: ChangesLayout): Promise<void> {
  await setSetting('changesLayout', layout);
}

export async function toggleExpandedDir(key: string): Promise<void> {
  await setUI({ expandedDirs: toggledKeys(app.expandedDirs, key) });
}

// For tests.
export function resetWorktreeForTests(): void {
  drafts.clear();
}
