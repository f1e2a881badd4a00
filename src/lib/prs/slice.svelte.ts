// The pull-request area's part of the repository view: the list, the one
// opened and the account offer. A change of repository replaces it whole, so
// a load still running for the previous repository never shows as loading here.
import type { PrDetail, PrFile, Provider, PullRequest } from '../core/types';
import { latestOnly } from '../kit/latest';

export interface AccountFix {
  repoPath: string;
  action: string;
  owner: string;
  host: string;
  active: string | null;
  candidates: string[];
  message: string;
  /** The failed operation with its arguments, run again after the choice; null retries nothing. */
  retry: (() => Promise<void>) | null;
}

export class PrsSlice {
  list = $state.raw<PullRequest[]>([]);
  loaded = $state(false);
  loading = $state(false);
  error = $state<string | null>(null);
  provider = $state.raw<Provider | null>(null);
  selected = $state.raw<PrDetail | null>(null);
  files = $state.raw<PrFile[]>([]);
  accountFix = $state.raw<AccountFix | null>(null);
  /** The list loads, the openings (a close ends one) and the reloads of the
   * one opened: only the latest of each writes what it read. */
  readonly turns = { load: latestOnly(), open: latestOnly(), reload: latestOnly() };
}
