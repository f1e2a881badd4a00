// Branches: the sidebar's selected branch. The lists themselves come with the
// refresh (`app.repo.branches`, `app.repo.ab`).
import { app } from './state.svelte';

export function selectBranch(name: string, remote: boolean): void {
  const cur = app.repo.selectedBranch;
  app.repo.selectedBranch = cur && cur.name === name && cur.remote === remote ? null : { name, remote };
}
