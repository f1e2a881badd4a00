// What the frame calls of the other areas. Each area replaces its entries as
// it lands; until then they do nothing harmful.
import { api } from './api';
import { run } from './helpers';
import { setActive } from './repos';
import { app, bumpRepoEpoch, installHooks, persistRepos, persistUI, refresh } from './store.svelte';
import { notify } from './toast';
import type { Repo } from './types';

export async function refreshGhAccounts(): Promise<void> {
  try {
    app.ghInfo = await api.ghAccounts();
  } catch {
    app.ghInfo = { installed: false, accounts: [] };
  }
}
installHooks({ refreshGhAccounts });

// The pull-request list is loaded by its own area.
export async function reloadPrsAfterAccountChange(): Promise<void> {}

export function setView(view: 'code' | 'prs'): void {
  app.view = view;
  if (view === 'prs') {
    app.selectedPr = null;
    app.prFiles = [];
  }
}

export async function fetch(): Promise<void> {}

export function anyDirty(): boolean {
  return app.openFiles.some((f) => f.draft !== null && f.draft !== undefined);
}

export function dirtyNames(): string {
  return app.openFiles
    .filter((f) => f.draft !== null && f.draft !== undefined)
    .map((f) => f.path.slice(f.path.lastIndexOf('/') + 1))
    .join(', ');
}

export async function saveAllFiles(): Promise<void> {}

export function openQuickOpen(): void {
  if (app.activeRepoId !== null) app.quickOpen = true;
}

export function closeQuickOpen(): void {
  app.quickOpen = false;
}

export async function setSidebarMode(mode: 'refs' | 'files' | 'search'): Promise<void> {
  app.sidebarMode = mode;
  app.ui.sidebar_mode = mode;
  await persistUI();
}

async function registerRepo(repo: Repo): Promise<void> {
  if (!app.repos.some((r) => r.id === repo.id)) {
    app.repos.push({ ...repo, last_opened_at: Date.now() });
    await persistRepos();
  }
  await setActive(repo.id);
}

export async function addRepoByPath(path: string): Promise<void> {
  await run(async () => {
    const repo = await api.addRepo(path);
    await registerRepo(repo);
    notify('info', `Added ${repo.display_name}`);
  });
}

export async function initRepoAt(path: string): Promise<void> {
  await run(async () => {
    const repo = await api.initRepo(path);
    await registerRepo(repo);
    notify('info', `Created ${repo.display_name}`);
  });
}

export async function removeRepo(id: string): Promise<void> {
  const wasActive = app.activeRepoId === id;
  app.repos = app.repos.filter((r) => r.id !== id);
  await persistRepos();
  if (!wasActive) return;
  app.activeRepoId = app.repos[0]?.id ?? null;
  bumpRepoEpoch();
  app.status = null;
  app.selected = null;
  if (app.activeRepoId !== null) await refresh();
}
