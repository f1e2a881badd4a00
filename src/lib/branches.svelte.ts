// Branches: the sidebar's selected branch. The lists themselves come with the
// refresh (`app.repo.branches`, `app.repo.ab`).
import { api } from './api';
import { activeRepo, app } from './state.svelte';
import { notify } from './toast.svelte';
import { refresh } from './worktree.svelte';
import { run } from './frame.svelte';

export function selectBranch(name: string, remote: boolean): void {
  const cur = app.repo.selectedBranch;
  app.repo.selectedBranch = cur && cur.name === name && cur.remote === remote ? null : { name, remote };
}

// Minimal form of the tag action the graph's row menu calls; the branches
// area brings the full set.

export async function createTag(name: string, at?: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  let done = false;
  await run(async () => { await api.createTag(repo.path, name, at); done = true; });
  if (done) notify('info', `Tagged ${name}`);
  await refresh();
}
