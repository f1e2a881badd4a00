// History, the graph and diffs: the selected commit's changed paths and the
// graph's scope.
import { api, asGitError } from './api';
import { toggleRight } from './layout';
import { notify } from './toast.svelte';
import { setSetting } from './settings.svelte';
import { activeRepo, app, repoGuard } from './state.svelte';
import { refresh } from './worktree.svelte';

// Loads the changed paths of the selected commit; a late answer for another
// commit or repository is dropped.
export async function loadCommitFiles(hash: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  try {
    const files = await api.commitFiles(repo.path, hash);
    if (fresh() && app.repo.selectedCommit?.hash === hash) app.repo.commitFiles = files;
  } catch {
    if (fresh() && app.repo.selectedCommit?.hash === hash) app.repo.commitFiles = [];
  }
}

export async function setGraphAllBranches(on: boolean): Promise<void> {
  await setSetting('graphAllBranches', on);
  await refresh();
}

// The commits that touched one path, in the right panel.
export async function showFileHistory(path: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  app.repo.panel = 'history';
  app.repo.selectedCommit = null;
  app.repo.fileHistory = { path, commits: [], loading: true };
  if (!app.rightVisible) await toggleRight(true);
  const mine = () => fresh() && app.repo.fileHistory?.path === path;
  try {
    const commits = await api.fileLog(repo.path, path, 200);
    if (!mine()) return;
    app.repo.fileHistory = { path, commits, loading: false };
    if (commits.length === 0) notify('info', `${path.slice(path.lastIndexOf('/') + 1)} has no commit history yet`);
  } catch (e) {
    if (!mine()) return;
    app.repo.fileHistory = { path, commits: [], loading: false };
    notify('error', asGitError(e).message);
  }
}
