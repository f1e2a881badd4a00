// The hosting tool's accounts and the account chosen per repository: before
// every hosting action gh's active account is made the one the repository
// wants.
import { api, asGitError } from '../core/api';
import { persistAccountPrefs } from '../store/persist.svelte';
import type { NetFailure } from '../store/net-hooks';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { GhInfo, GitError } from '../core/types';
import { isAccountAccessError } from './account-fix';
import { firstActiveUser } from './rules';

export const accounts = $state<{ ghInfo: GhInfo | null }>({ ghInfo: null });

// The account active when the window first read the accounts: the one used
// by repositories without a choice of their own.
let baseline: string | null = null;
// The read on its way, which `ensureGhAccount` waits for rather than switching blind.
let reading: Promise<void> | null = null;

export function refreshGhAccounts(): Promise<void> {
  const read = (async () => {
    try {
      const info = await api.ghAccounts();
      accounts.ghInfo = info;
      if (baseline === null) baseline = firstActiveUser(info);
    } catch {
      accounts.ghInfo = { installed: false, accounts: [] };
    }
  })();
  reading = read;
  void read.then(() => {
    if (reading === read) reading = null;
  });
  return read;
}

export function accountForRepo(path: string | null | undefined): string | null {
  if (!path) return null;
  return app.accountPrefs.byRepo[path] ?? app.accountPrefs.default ?? null;
}

export function activeGhAccount(): string | null {
  return firstActiveUser(accounts.ghInfo);
}

export async function ensureGhAccount(): Promise<void> {
  if (reading) await reading;
  const wanted = accountForRepo(activeRepo()?.path) ?? baseline;
  if (!wanted || wanted === activeGhAccount()) return;
  const info = accounts.ghInfo;
  if (info && !info.accounts.some((a) => a.user === wanted)) return;
  try {
    await api.ghSwitch(wanted);
  } catch (e) {
    notify('error', `Couldn't switch to GitHub account "${wanted}": ${asGitError(e).message}`);
    return;
  }
  await refreshGhAccounts();
}

export async function storeDefaultAccount(user: string | null): Promise<void> {
  app.accountPrefs = { ...app.accountPrefs, default: user };
  await persistAccountPrefs();
}

export async function storeRepoAccount(repoPath: string, user: string | null): Promise<void> {
  const byRepo = { ...app.accountPrefs.byRepo };
  if (user === null) delete byRepo[repoPath];
  else byRepo[repoPath] = user;
  app.accountPrefs = { ...app.accountPrefs, byRepo };
  await persistAccountPrefs();
}

// ---- the account fix --------------------------------------------------------

/** Offers the other signed-in accounts when a network action failed in a way
 * an account could fix. The offer is made after awaits: it is dropped when
 * the window has left the repository that failed. Never fails: any problem
 * answers false and the caller shows the failure itself. */
export async function offerAccountFix(err: GitError, failure: NetFailure): Promise<boolean> {
  try {
    if (!isAccountAccessError(err)) return false;
    const repo = activeRepo();
    if (!repo || repo.path !== failure.repoPath) return false;
    const live = repoGuard();
    const provider = await api.repoProvider(repo.path);
    if (provider.provider !== 'github' || !live()) return false;
    if (accounts.ghInfo === null) await refreshGhAccounts();
    if (!live()) return false;
    const active = activeGhAccount();
    // The repository's own choice that is still not active could not be
    // switched to (gh too old, GH_TOKEN set): offering it again would loop.
    const chosen = accountForRepo(repo.path);
    const candidates = (accounts.ghInfo?.accounts ?? []).map((a) => a.user).filter((u) => u !== active && u !== chosen);
    if (candidates.length === 0) return false;
    app.repo.prs.accountFix = {
      repoPath: repo.path,
      action: failure.action,
      owner: provider.owner,
      host: provider.host,
      active,
      candidates,
      message: err.message,
      retry: failure.retry,
    };
    return true;
  } catch {
    return false;
  }
}

export function dismissAccountFix(): void {
  app.repo.prs.accountFix = null;
}

// For tests: a window that has read no accounts yet.
export function resetAccountsForTests(): void {
  accounts.ghInfo = null;
  baseline = null;
  reading = null;
}
