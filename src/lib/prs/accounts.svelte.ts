// The hosting tool's accounts and the account chosen per repository.
import { api } from '../core/api';
import { persistAccountPrefs } from '../store/persist.svelte';
import { app } from '../store/state.svelte';
import type { GhInfo } from '../core/types';

export const accounts = $state<{ ghInfo: GhInfo | null }>({ ghInfo: null });

export async function refreshGhAccounts(): Promise<void> {
  try {
    accounts.ghInfo = await api.ghAccounts();
  } catch {
    accounts.ghInfo = { installed: false, accounts: [] };
  }
}

export async function setDefaultAccount(user: string | null): Promise<void> {
  app.accountPrefs = { ...app.accountPrefs, default: user };
  await persistAccountPrefs();
}

export async function setRepoAccount(repoPath: string, user: string | null): Promise<void> {
  const byRepo = { ...app.accountPrefs.byRepo };
  if (user === null) delete byRepo[repoPath];
  else byRepo[repoPath] = user;
  app.accountPrefs = { ...app.accountPrefs, byRepo };
  await persistAccountPrefs();
}
