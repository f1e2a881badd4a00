// History, the graph and diffs: the selected commit's changed paths and the
// graph's scope.
import { api } from './api';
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
