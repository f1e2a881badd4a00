// The repository refresh: one refresh re-reads every list the views show and
// stores them in one step, then repairs the badges and the selections that
// may have gone stale. Every area calls it after a change; it calls none.
import { api, asGitError } from '../core/api';
import { graphOf } from '../history/graph';
import { sameData } from '../kit/same';
import { prefs } from './settings.svelte';
import { activeRepo, app, repoGuard, type RepoView, type Selected } from './state.svelte';
import { notify } from './toast.svelte';
import { inSection } from '../worktree/changes-tree';
import type { AheadBehind, Commit, StatusResult, TreeFile } from '../core/types';

export const LOG_LIMIT = 1000;

export function badgeOf(status: StatusResult, ab: AheadBehind) {
  const dirty = status.staged.length + status.unstaged.length + status.untracked.length + status.conflicts.length;
  return { dirty, ahead: ab.ahead, behind: ab.behind };
}

// A clean file's presence only the file tree tells: with no tree read
// (`null`) it is taken as still there.
export function workFileStillPresent(sel: Selected, status: StatusResult | null, tree: TreeFile[] | null): boolean {
  if (sel.kind !== 'work') return true;
  if (sel.section === null) return tree === null || tree.some((e) => e.path === sel.path);
  return status !== null && inSection(status, sel.path, sel.section);
}

// The whole file tree is 100,000 paths on a large repository, megabytes the
// page would keep for nothing while no view lists them: it is read only while
// the files view or quick open is open, or a clean file is shown (whose
// presence only the tree tells).
export function treeListed(): boolean {
  return (app.navVisible && app.sidebarMode === 'files') || app.quickOpen;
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
  view.treeError = null;
}

// A failed read is shown where the tree is listed, in place of the rows; a
// view that only needed it for a check gets the toast.
function treeFailed(ticket: number, e: unknown): void {
  if (ticket < treeShown) return;
  const message = asGitError(e).message;
  app.repo.treeError = message;
  if (!treeListed()) notify('error', message);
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
    if (fresh()) treeFailed(ticket, e);
  } finally {
    if (treeLoading === view) treeLoading = null;
  }
}

// The log as the refresh will store it, taken as soon as its answer is in,
// while the slower reads are still out: a log equal to the shown one is the
// shown one (already laid out); a new one gets its lane layout now, so
// storing it leaves less to do before the views show it.
function logToKeep(view: RepoView, commits: Commit[]): Commit[] {
  if (sameData(view.commits, commits)) return view.commits;
  if (prefs.showGraph) graphOf(commits);
  return commits;
}

/** Loads the changed paths of the selected commit; a late answer for another commit or repository is dropped. */
export async function loadCommitFiles(hash: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  const history = app.repo.history;
  try {
    const files = await api.commitFiles(repo.path, hash);
    if (fresh() && history.selectedCommit?.hash === hash) history.commitFiles = files;
  } catch {
    if (fresh() && history.selectedCommit?.hash === hash) history.commitFiles = [];
  }
}

/** Tells the views that show a file's contents to read it again. */
export function rereadFiles(): void {
  app.repo.reads++;
}

// Refreshes are numbered too: one begun before an action ended (a switch
// back while a push runs, a focus) that answers after the one begun after it
// stores nothing over it.
let refreshTicket = 0;
let refreshStored = 0;

export async function refresh(): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const p = repo.path;
  const fresh = repoGuard();
  const mine = ++refreshTicket;
  const view = app.repo;
  const ticket = treeWanted() ? ++treeTicket : 0;
  let results;
  try {
    results = await Promise.all([
      api.getStatus(p),
      api.listBranches(p),
      api.aheadBehind(p),
      // The tree's failure is its own: the other lists are stored all the same.
      ticket ? api.listTree(p).catch((e: unknown) => ({ failed: e })) : null,
      api.getLog(p, LOG_LIMIT, prefs.graphAllBranches).then((log) => logToKeep(view, log)),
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
  if (!fresh() || mine < refreshStored) return;
  refreshStored = mine;
  const [status, branches, ab, tree, commits, stashes, tags, unpushed, opState] = results;
  // An answer equal to what is shown keeps the shown value, so a refresh that
  // found nothing new (a quiet fetch's, a focus refresh) repaints no list.
  const keep = <T>(shown: T, next: T): T => (sameData(shown, next) ? shown : next);
  view.status = keep(view.status, status);
  view.branches = keep(view.branches, branches);
  view.ab = keep(view.ab, ab);
  if (tree && 'failed' in tree) treeFailed(ticket, tree.failed);
  else if (tree) keepTree(ticket, tree);
  else if (!treeWanted()) {
    // Nothing lists the tree any more: its memory goes back.
    view.tree = [];
    view.treeRead = false;
    view.treeError = null;
  }
  view.commits = keep(view.commits, commits);
  view.stashes = keep(view.stashes, stashes);
  view.tags = keep(view.tags, tags);
  view.unpushed = keep(view.unpushed, unpushed);
  view.opState = keep(view.opState, opState);
  app.badges[repo.id] = badgeOf(status, ab);
  rereadFiles();

  const history = view.history;
  if (view.panel === 'commit' && history.selectedCommit) {
    const hash = history.selectedCommit.hash;
    const again = commits.find((c) => c.hash === hash);
    if (again) {
      history.selectedCommit = again;
      void loadCommitFiles(again.hash);
    } else {
      view.panel = 'wip';
      history.selectedCommit = null;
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
