// The working tree and the repository refresh: one refresh re-reads every
// list the views show and stores them in one step, then repairs the
// selections that may have gone stale.
import { api, asGitError } from '../core/api';
import { stageAllPaths, toggledKeys, type ChangesLayout } from './changes-tree';
import { committedToast } from './commit-message';
import { editor } from '../editor/editor.svelte';
import { graphOf } from '../history/graph';
import { run, runAction } from '../store/frame.svelte';
import { loadCommitFiles } from '../history/history.svelte';
import { persistUI } from '../store/persist.svelte';
import { prefs, setSetting } from '../store/settings.svelte';
import { sameData } from '../kit/same';
import { askYesNo } from '../core/shell';
import { activeRepo, app, repoGuard, type Selected } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { AheadBehind, Commit, Section, StatusResult, TreeFile } from '../core/types';

export const LOG_LIMIT = 1000;

// Window-wide state of the changes list.
export const worktree = $state<{ expandedDirs: string[] }>({ expandedDirs: [] });

export function badgeOf(status: StatusResult, ab: AheadBehind) {
  const dirty = status.staged.length + status.unstaged.length + status.untracked.length + status.conflicts.length;
  return { dirty, ahead: ab.ahead, behind: ab.behind };
}

// A clean file's presence only the file tree tells: with no tree read
// (`null`) it is taken as still there.
export function workFileStillPresent(sel: Selected, status: StatusResult | null, tree: TreeFile[] | null): boolean {
  if (sel.kind !== 'work') return true;
  const has = (list: { path: string }[]) => list.some((e) => e.path === sel.path);
  if (sel.section === null) return tree === null || has(tree);
  if (status === null) return false;
  switch (sel.section) {
    case 'staged':
      return has(status.staged);
    case 'unstaged':
      return has(status.unstaged) || has(status.conflicts);
    case 'untracked':
      return has(status.untracked);
  }
  return false;
}

// The whole file tree is 100,000 paths on a large repository, megabytes the
// page would keep for nothing while no view lists them: it is read only while
// the files view or quick open is open, or a clean file is shown (whose
// presence only the tree tells).
export function treeListed(): boolean {
  return (app.navVisible && editor.sidebarMode === 'files') || editor.quickOpen;
}

export function treeWanted(): boolean {
  const sel = app.repo.selected;
  return treeListed() || (sel?.kind === 'work' && sel.section === null);
}

// Tree reads are numbered: a slower, older read never replaces a newer one.
let treeTicket = 0;
let treeShown = 0;

function keepTree(ticket: number, tree: TreeFile[]): void {
  if (ticket < treeShown) return;
  treeShown = ticket;
  const view = app.repo;
  view.tree = sameData(view.tree, tree) ? view.tree : tree;
  view.treeRead = true;
}

let treeLoading: object | null = null;

/** Reads the file tree for a view that now wants it, unless it is held or on its way. */
export async function ensureTree(): Promise<void> {
  const repo = activeRepo();
  const view = app.repo;
  if (!repo || view.treeRead || treeLoading === view) return;
  const fresh = repoGuard();
  const ticket = ++treeTicket;
  treeLoading = view;
  try {
    const tree = await api.listTree(repo.path);
    if (fresh()) keepTree(ticket, tree);
  } catch (e) {
    if (fresh()) notify('error', asGitError(e).message);
  } finally {
    if (treeLoading === view) treeLoading = null;
  }
}

// The log's lane layout is made while the slower reads are still out, so
// storing the answers leaves less to do before the views show them.
function layOutAhead(commits: Commit[]): Commit[] {
  if (prefs.showGraph) graphOf(commits);
  return commits;
}

export async function refresh(): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const p = repo.path;
  const fresh = repoGuard();
  const ticket = treeWanted() ? ++treeTicket : 0;
  let results;
  try {
    results = await Promise.all([
      api.getStatus(p),
      api.listBranches(p),
      api.aheadBehind(p),
      ticket ? api.listTree(p) : null,
      api.getLog(p, LOG_LIMIT, prefs.graphAllBranches).then(layOutAhead),
      api.listStashes(p),
      api.listTags(p),
      api.unpushedCommits(p).catch(() => [] as string[]),
      api.operationState(p).catch(() => null),
    ]);
  } catch (e) {
    // An answer for a repository the window has left is no longer news.
    if (fresh()) notify('error', asGitError(e).message);
    return;
  }
  if (!fresh()) return;
  const [status, branches, ab, tree, commits, stashes, tags, unpushed, opState] = results;
  const view = app.repo;
  // An answer equal to what is shown keeps the shown value, so a refresh that
  // found nothing new (a quiet fetch's, a focus refresh) repaints no list.
  const keep = <T>(shown: T, next: T): T => (sameData(shown, next) ? shown : next);
  view.status = keep(view.status, status);
  view.branches = keep(view.branches, branches);
  view.ab = keep(view.ab, ab);
  if (tree) keepTree(ticket, tree);
  else if (!treeWanted()) {
    // Nothing lists the tree any more: its memory goes back.
    view.tree = [];
    view.treeRead = false;
  }
  view.commits = keep(view.commits, commits);
  view.stashes = keep(view.stashes, stashes);
  view.tags = keep(view.tags, tags);
  view.unpushed = keep(view.unpushed, unpushed);
  view.opState = keep(view.opState, opState);
  app.badges[repo.id] = badgeOf(status, ab);

  if (view.panel === 'commit' && view.selectedCommit) {
    const hash = view.selectedCommit.hash;
    const again = commits.find((c) => c.hash === hash);
    if (again) {
      view.selectedCommit = again;
      void loadCommitFiles(again.hash);
    } else {
      view.panel = 'wip';
      view.selectedCommit = null;
    }
  }
  if (view.selected && !workFileStillPresent(view.selected, status, view.treeRead ? view.tree : null)) {
    view.selected = null;
    if (view.centerView === 'file') view.centerView = 'graph';
  }
}

export async function refreshBadges(): Promise<void> {
  await Promise.all(
    app.repos.map(async (r) => {
      try {
        const [status, ab] = await Promise.all([api.getStatus(r.path), api.aheadBehind(r.path)]);
        app.badges[r.id] = badgeOf(status, ab);
      } catch {
        // A repository that cannot answer keeps its previous badge.
      }
    }),
  );
}

// ---- staging, unstaging, discarding ---------------------------------------

export function selectFile(path: string, section: Section | null): void {
  app.repo.selected = { kind: 'work', path, section };
  editor.viewerMode = 'diff';
  app.repo.centerView = 'file';
}

export function sectionForStatus(path: string, statusText: string): Section | null {
  const st = app.repo.status;
  if (!st) return statusText === 'clean' ? null : 'unstaged';
  const has = (list: { path: string }[]) => list.some((e) => e.path === path);
  if (has(st.untracked)) return 'untracked';
  if (has(st.unstaged) || has(st.conflicts)) return 'unstaged';
  if (has(st.staged)) return 'staged';
  return null;
}

const lastPiece = (path: string) => path.slice(path.lastIndexOf('/') + 1);

// Runs one changing call on the active repository, then refreshes whatever
// came of it, so the lists show what actually happened.
async function changeThenRefresh(work: (repoPath: string) => Promise<unknown>): Promise<boolean> {
  const repo = activeRepo();
  if (!repo) return false;
  let ok = false;
  let reading: Promise<void> | undefined;
  await run(async () => {
    try {
      await work(repo.path);
      ok = true;
    } finally {
      // The reads go out the moment git is done, ahead of the views'
      // update for the busy flag's end.
      reading = refresh();
    }
  });
  await reading;
  return ok;
}

export const stage = (path: string, force = false) => changeThenRefresh((p) => api.stagePath(p, path, force));

export async function stageIgnored(path: string): Promise<void> {
  const name = lastPiece(path);
  const question = `${path} is excluded by .gitignore.\n\nAdding it will commit ${name} to the repository, overriding that rule. Files are often ignored because they contain local settings or secrets — check its contents first.\n\nAdd it anyway?`;
  if (!(await askYesNo(question))) return;
  if (await stage(path, true)) notify('info', `Added ${name} (overriding .gitignore)`);
}

export async function unstage(path: string): Promise<void> {
  await changeThenRefresh((p) => api.unstagePath(p, path));
}

export async function discard(path: string, untracked: boolean): Promise<void> {
  await changeThenRefresh((p) => api.discardPath(p, path, untracked));
}

export async function stageAll(): Promise<void> {
  const st = app.repo.status;
  if (!activeRepo() || !st) return;
  // Taken as the action starts: later refreshes do not add to it.
  const paths = stageAllPaths(st);
  await changeThenRefresh(async (p) => {
    for (const path of paths) await api.stagePath(p, path, false);
  });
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
  await changeThenRefresh(async (p) => {
    await api.discardAll(p);
    notify('info', 'Discarded all changes');
  });
}

// ---- partial staging ------------------------------------------------------

// A rejected patch leaves the lists as they were: no refresh after a failure.
export async function applyHunk(patch: string, cached: boolean, reverse: boolean): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  let ok = false;
  await run(async () => {
    await api.applyPatch(repo.path, patch, cached, reverse);
    ok = true;
  });
  if (ok) await refresh();
}

// ---- commit ---------------------------------------------------------------

export async function commit(message: string, amend: boolean): Promise<boolean> {
  const repo = activeRepo();
  if (!repo) return false;
  const live = repoGuard();
  let ok = false;
  await runAction('commit', async () => {
    const result = await api.commit(repo.path, message, amend);
    ok = true;
    // The window may have moved on while hooks ran: the toast would name the wrong repository.
    if (live()) notify('info', committedToast(result.summary));
  });
  await refresh();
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

// ---- the changes list's settings -------------------------------------------

export async function setChangesLayout(layout: ChangesLayout): Promise<void> {
  await setSetting('changesLayout', layout);
}

export async function toggleExpandedDir(key: string): Promise<void> {
  worktree.expandedDirs = toggledKeys(worktree.expandedDirs, key);
  app.ui.expanded_dirs = [...worktree.expandedDirs];
  await persistUI();
}
