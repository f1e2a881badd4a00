// The window's active repository, its tab strip and repository windows.
import { api } from './api';
import { run } from './helpers';
import { app, bumpRepoEpoch, isRepoWindow, persistRepos, persistUI, refresh } from './store.svelte';

export async function setActive(id: string): Promise<void> {
  app.activeRepoId = id;
  bumpRepoEpoch();
  app.selected = null;
  app.selectedBranch = null;
  app.status = null;
  app.panel = 'wip';
  app.selectedCommit = null;
  app.centerView = 'graph';
  app.view = 'code';
  app.compare = null;
  app.accountFix = null;
  app.prs = [];
  app.prsLoaded = false;
  app.prsError = null;
  app.prProvider = null;
  app.selectedPr = null;
  app.prFiles = [];
  if (app.multiMode === 'tabs' && !app.openTabs.includes(id)) app.openTabs.push(id);
  const entry = app.repos.find((r) => r.id === id);
  if (entry) entry.last_opened_at = Date.now();
  if (!isRepoWindow()) {
    app.ui.last_active_repo_id = id;
    await persistUI();
  }
  await persistRepos();
  await refresh();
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
  if (next !== null) {
    await setActive(next);
  } else {
    app.activeRepoId = null;
    bumpRepoEpoch();
    app.status = null;
  }
}

export async function openRepoWindow(id: string): Promise<void> {
  const repo = app.repos.find((r) => r.id === id);
  if (!repo) return;
  await run(() => api.openRepoWindow(repo.id, repo.display_name));
}
