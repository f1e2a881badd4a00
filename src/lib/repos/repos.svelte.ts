// The repository list, the window's active repository, its tab strip and
// repository windows, and paths of the active repository.
import { api, asGitError } from '../core/api';
import { run } from '../store/frame.svelte';
import { setUI } from '../store/layout';
import { persistRepos } from '../store/persist.svelte';
import { refresh } from '../store/refresh.svelte';
import { prefs } from '../store/settings.svelte';
import { activeRepo, app, switchRepo } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { Repo } from '../core/types';

// A window opened for one repository never stores the last active one.
let pinned = false;

export function isRepoWindow(): boolean {
  return pinned;
}

export function setPinned(on: boolean): void {
  pinned = on;
}

export function chooseActiveRepo(
  repos: Repo[],
  repoParam: string | null,
  lastActive: unknown,
): { id: string | null; pinned: boolean } {
  if (repoParam && repos.some((r) => r.id === repoParam)) return { id: repoParam, pinned: true };
  if (typeof lastActive === 'string' && repos.some((r) => r.id === lastActive))
    return { id: lastActive, pinned: false };
  return { id: repos.length > 0 ? repos[0].id : null, pinned: false };
}

function addTab(id: string): void {
  if (prefs.multiMode === 'tabs' && !app.openTabs.includes(id)) app.openTabs.push(id);
}

export async function setActive(id: string): Promise<void> {
  switchRepo(id);
  addTab(id);
  const entry = app.repos.find((r) => r.id === id);
  if (entry) entry.last_opened_at = Date.now();
  if (!pinned) await setUI({ lastActiveRepoId: id });
  await persistRepos();
  await refresh();
}

// Leaves a repository that is no longer listed for the first listed one, or none.
async function leaveRemoved(): Promise<void> {
  const next = app.repos[0]?.id ?? null;
  if (next === null) {
    switchRepo(null);
    return;
  }
  switchRepo(next);
  addTab(next);
  await refresh();
}

export async function registerRepo(repo: Repo): Promise<void> {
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

export async function cloneRepo(url: string, destParent: string): Promise<void> {
  await run(async () => {
    const repo = await api.cloneRepo(url.trim(), destParent);
    await registerRepo(repo);
    notify('info', `Cloned ${repo.display_name}`);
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
  if (wasActive) await leaveRemoved();
}

// After another window changed the list: a repository it removed is left.
export async function reposChangedElsewhere(): Promise<void> {
  if (app.activeRepoId !== null && !app.repos.some((r) => r.id === app.activeRepoId)) await leaveRemoved();
}

export function shownTabs(): string[] {
  return app.openTabs.filter((id) => app.repos.some((r) => r.id === id));
}

// The tab that takes over when the tab at `position` of the shown strip
// closes: the one to its right, else the one to its left.
export function neighbourAfterClose(shownBefore: string[], id: string): string | null {
  const p = shownBefore.indexOf(id);
  const rest = shownBefore.filter((t) => t !== id);
  if (rest.length === 0) return null;
  if (p < 0) return rest[0];
  return rest[p] ?? rest[p - 1] ?? null;
}

export async function closeTab(id: string): Promise<void> {
  if (!app.openTabs.includes(id)) return;
  const shown = shownTabs();
  app.openTabs = app.openTabs.filter((t) => t !== id);
  if (id !== app.activeRepoId) return;
  const next = neighbourAfterClose(shown, id);
  if (next !== null) await setActive(next);
  else switchRepo(null);
}

export async function openRepoWindow(id: string): Promise<void> {
  const repo = app.repos.find((r) => r.id === id);
  if (!repo) return;
  await run(() => api.openRepoWindow(repo.id, repo.display_name));
}

export function absPath(rel = ''): string {
  const repo = activeRepo();
  if (!repo) return rel;
  return rel === '' ? repo.path : `${repo.path}/${rel}`;
}

async function shellCall(p: Promise<void>): Promise<void> {
  try {
    await p;
  } catch (e) {
    notify('error', asGitError(e).message);
  }
}

export const revealInFinder = (rel = '') => shellCall(api.revealPath(absPath(rel)));
export const revealAbs = (path: string) => shellCall(api.revealPath(path));
export const openFile = (rel: string) => shellCall(api.openPath(absPath(rel)));
export const openExternal = (target: string) => shellCall(api.openPath(target));
