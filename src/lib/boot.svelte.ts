// The start of the page, composed explicitly: listen to the store, read the
// keys, choose the repository, then refresh and start the background work.
import { readUI } from './store/layout';
import { listenToStore, loadStoredKeys, onOtherWindowWrite } from './store/persist.svelte';
import { chooseActiveRepo, reposChangedElsewhere, setPinned } from './repos/repos.svelte';
import { ensureGhAccount, offerAccountFix, refreshGhAccounts } from './prs/accounts.svelte';
import { setNetHooks } from './store/net-hooks';
import { startAutoFetch } from './sync/sync.svelte';
import { refresh, refreshBadges } from './store/refresh.svelte';
import { readSettings } from './store/settings.svelte';
import { app, switchRepo } from './store/state.svelte';

const FOCUS_REFRESH_GAP_MS = 800;

// What the start needs of the areas.
export interface StartDeps {
  refresh: () => Promise<void>;
  refreshBadges: () => Promise<void>;
  refreshGhAccounts: () => Promise<void>;
  startAutoFetch: () => void;
  // Called after another window's write of "repos" was taken in.
  reposChangedElsewhere: () => Promise<void>;
}

function repoParam(): string | null {
  if (typeof location === 'undefined') return null;
  return new URLSearchParams(location.search).get('repo');
}

let deps: StartDeps | null = null;
let started: Promise<void> | null = null;

// Starts the page once; a second call answers the first start.
export function init(d: StartDeps): Promise<void> {
  if (!started) started = start(d);
  return started;
}

async function start(d: StartDeps): Promise<void> {
  deps = d;
  onOtherWindowWrite((key) => {
    if (key === 'settings') readSettings();
    if (key === 'repos') void d.reposChangedElsewhere();
  });
  try {
    await listenToStore();
    await loadStoredKeys();
    void d.refreshGhAccounts();
    readSettings();
    readUI();
    const choice = chooseActiveRepo(app.repos, repoParam(), app.lastActiveRepoId);
    switchRepo(choice.id);
    setPinned(choice.pinned);
    if (choice.id !== null) app.openTabs = [choice.id];
  } catch (e) {
    console.warn('persistence unavailable:', e);
  }
  app.ready = true;
  if (app.activeRepoId !== null) await d.refresh();
  void d.refreshBadges();
  d.startAutoFetch();
  installAutoRefresh();
}

let focusInstalled = false;
let lastFocusRefresh = 0;
let trailing: ReturnType<typeof setTimeout> | undefined;
let leftSinceRun = false;

/** The window lost the keyboard or was hidden: the user may change things elsewhere. */
export function windowLeft(): void {
  leftSinceRun = true;
}

// A focus within the gap after the user was away is not dropped: one run
// follows once the gap has passed, or a change made outside just after a
// refresh would stay unseen. A focus with no leave since the last run (WebKit
// may send two at once) brings nothing new.
export function focusRefreshCheck(now: number): boolean {
  if (!deps || app.busy || app.activeRepoId === null) return false;
  const wait = lastFocusRefresh + FOCUS_REFRESH_GAP_MS - now;
  if (wait > 0) {
    if (!leftSinceRun) return false;
    trailing ??= setTimeout(() => {
      trailing = undefined;
      focusRefreshCheck(Date.now());
    }, wait);
    return false;
  }
  clearTimeout(trailing);
  trailing = undefined;
  leftSinceRun = false;
  lastFocusRefresh = now;
  void deps.refresh();
  void deps.refreshBadges();
  return true;
}

function installAutoRefresh(): void {
  if (focusInstalled || typeof window === 'undefined') return;
  focusInstalled = true;
  window.addEventListener('focus', () => focusRefreshCheck(Date.now()));
  window.addEventListener('blur', windowLeft);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') focusRefreshCheck(Date.now());
    else windowLeft();
  });
}

// For tests: the page may start again.
export function resetBootForTests(d: StartDeps | null = null): void {
  deps = d;
  started = null;
  lastFocusRefresh = 0;
  clearTimeout(trailing);
  trailing = undefined;
  leftSinceRun = false;
}

// The areas' hooks into every network action: the repository's account
// first, and the account fix for a failure that looks like the wrong one.
export function installNetHooks(): void {
  setNetHooks({ beforeNetwork: ensureGhAccount, onNetworkFailure: offerAccountFix });
}

// The page's start with the real areas.
export function boot(): Promise<void> {
  installNetHooks();
  return init({ refresh, refreshBadges, refreshGhAccounts, startAutoFetch, reposChangedElsewhere });
}
