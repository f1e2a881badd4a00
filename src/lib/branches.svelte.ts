// Branches: the sidebar's selected branch. The lists themselves come with the
// refresh (`app.repo.branches`, `app.repo.ab`).
import { app } from './state.svelte';

export function selectBranch(name: string, remote: boolean): void {
  const cur = app.repo.selectedBranch;
  app.repo.selectedBranch = cur && cur.name === name && cur.remote === remote ? null : { name, remote };
}

// ---- minimal branch actions used by the top bar ---------------------------
// The full forms (the blocked-switch question, stash and switch) live with the
// sidebar's branch actions; these keep the same names and arguments.
import { api } from './api';
import { run, uiPrompt } from './frame.svelte';
import { activeRepo, repoGuard } from './state.svelte';
import { notify } from './toast.svelte';
import { refresh } from './worktree.svelte';

async function changeRepo(work: (path: string) => Promise<unknown>, refreshOnFailure = true): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const live = repoGuard();
  let ok = false;
  await run(async () => {
    await work(repo.path);
    ok = true;
  });
  if (live() && (ok || refreshOnFailure)) await refresh();
}

export const switchBranch = (name: string) => changeRepo((p) => api.switchBranch(p, name), false);

export function stripRemote(name: string): string {
  const i = name.indexOf('/');
  return i < 0 ? name : name.slice(i + 1);
}

export const checkoutRemote = (remoteName: string) => switchBranch(stripRemote(remoteName));

export const createBranch = (name: string) => changeRepo((p) => api.createBranch(p, name));

export async function checkoutSelectedBranch(): Promise<void> {
  const sel = app.repo.selectedBranch;
  if (!sel) return;
  await (sel.remote ? checkoutRemote(sel.name) : switchBranch(sel.name));
}

export async function renameBranch(name: string): Promise<void> {
  if (!activeRepo()) return;
  const next = (await uiPrompt({ title: 'Rename branch', value: name, confirmLabel: 'Rename' }))?.trim() ?? '';
  if (next === '' || next === name) return;
  await changeRepo((p) => api.renameBranch(p, name, next));
}

export async function setBranchUpstream(name: string, upstream: string | null): Promise<void> {
  if (!activeRepo()) return;
  const up = (await uiPrompt({ title: 'Set tracked branch', value: upstream ?? `origin/${name}`, confirmLabel: 'Set' }))?.trim() ?? '';
  if (up === '') return;
  await changeRepo((p) => api.setUpstream(p, name, up));
}

export async function stashChanges(message?: string): Promise<void> {
  await changeRepo(async (p) => {
    await api.stashPush(p, message);
    notify('info', 'Stashed changes');
  });
}

export async function compareWithCurrent(name: string): Promise<void> {
  const repo = activeRepo();
  const base = app.repo.status?.branch;
  if (!repo || !base) return;
  const live = repoGuard();
  await run(async () => {
    const files = await api.compareRefs(repo.path, base, name);
    if (!live()) return;
    app.repo.compare = { base, target: name, files };
    app.repo.centerView = 'compare';
  });
}
