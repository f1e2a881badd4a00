// The hosting tool's accounts and the account chosen per repository: before
// every hosting action gh's active account is made the one the repository
// wants.
import { api, asGitError } from '../core/api';
import { persistAccountPrefs } from '../store/persist.svelte';
import { activeRepo, app } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { GhInfo } from '../core/types';
import { loadPRs } from './prs.svelte';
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

export async function setDefaultAccount(user: string | null): Promise<void> {
  app.accountPrefs = { ...app.accountPrefs, default: user };
  await persistAccountPrefs();
  void loadPRs(true);
}

export async function setRepoAccount(repoPath: string, user: string | null): Promise<void> {
  const byRepo = { ...app.accountPrefs.byRepo };
  if (user === null) delete byRepo[repoPath];
  else byRepo[repoPath] = user;
  app.accountPrefs = { ...app.accountPrefs, byRepo };
  await persistAccountPrefs();
  if (activeRepo()?.path === repoPath) void loadPRs(true);
}

// For tests: a window that has read no accounts yet.
export function resetAccountsForTests(): void {
  accounts.ghInfo = null;
  baseline = null;
  reading = null;
}
