// The working tree and the repository refresh: one refresh re-reads every
// list the views show and stores them in one step, then repairs the
// selections that may have gone stale.
import { api, asGitError } from './api';
import { loadCommitFiles } from './history.svelte';
import { prefs } from './settings.svelte';
import { activeRepo, app, repoGuard, type Selected } from './state.svelte';
import { notify } from './toast.svelte';
import type { AheadBehind, StatusResult, TreeFile } from './types';

export const LOG_LIMIT = 1000;

// Window-wide state of the changes list.
export const worktree = $state<{ expandedDirs: string[] }>({ expandedDirs: [] });

export function badgeOf(status: StatusResult, ab: AheadBehind) {
  const dirty = status.staged.length + status.unstaged.length + status.untracked.length + status.conflicts.length;
  return { dirty, ahead: ab.ahead, behind: ab.behind };
}

export function workFileStillPresent(sel: Selected, status: StatusResult | null, tree: TreeFile[]): boolean {
  if (sel.kind !== 'work') return true;
  const has = (list: { path: string }[]) => list.some((e) => e.path === sel.path);
  if (sel.section === null) return has(tree);
  if (status === null) return false;
  switch (sel.section) {
    case 'staged': return has(status.staged);
    case 'unstaged': return has(status.unstaged) || has(status.conflicts);
    case 'untracked': return has(status.untracked);
  }
  return false;
}

export async function refresh(): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const p = repo.path;
  const fresh = repoGuard();
  let results;
  try {
    results = await Promise.all([
      api.getStatus(p),
      api.listBranches(p),
      api.aheadBehind(p),
      api.listTree(p),
      api.getLog(p, LOG_LIMIT, prefs.graphAllBranches),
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
  const keep = <T>(shown: T, next: T): T => (JSON.stringify(shown) === JSON.stringify(next) ? shown : next);
  view.status = keep(view.status, status);
  view.branches = keep(view.branches, branches);
  view.ab = keep(view.ab, ab);
  view.tree = keep(view.tree, tree);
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
  if (view.selected && !workFileStillPresent(view.selected, status, tree)) {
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
