// The network actions' two hook points: what runs before each of them (the
// hosting account the repository wants), and who may take over a failure
// before it becomes an error toast (the account fix). The sync area calls
// them and the page's start fills them, so no area imports another's actions.
import type { GitError } from '../core/types';
import type { RepoAction } from './frame.svelte';

/** A failed network action, as the account fix needs it to retry exactly that. */
export interface NetFailure {
  /** "fetch", "pull", "push", "continue", "abort" or "skip". */
  action: string;
  repoPath: string;
  /** Runs the same operation with the same arguments again; null: nothing to retry. */
  retry: (() => Promise<void>) | null;
}

export interface NetHooks {
  beforeNetwork: () => Promise<void>;
  /** True when the failure was taken over (an offer is shown): no toast then. */
  onNetworkFailure: (err: GitError, failure: NetFailure) => Promise<boolean>;
}

const none: NetHooks = {
  beforeNetwork: async () => {},
  onNetworkFailure: async () => false,
};
let hooks: NetHooks = { ...none };

export function setNetHooks(h: Partial<NetHooks>): void {
  hooks = { ...hooks, ...h };
}

export function resetNetHooks(): void {
  hooks = { ...none };
}

/** Waits for the before-network hook; its own failures are its to report. */
export async function beforeNetwork(): Promise<void> {
  try {
    await hooks.beforeNetwork();
  } catch {
    // The action goes on with whatever account is active.
  }
}

/** Runs a network action on its repository with the busy flag and its name;
 * a failure goes to the failure hook first and is that repository's toast
 * only when the hook does not take it. */
export function runNet<T>(
  action: string,
  on: RepoAction,
  work: () => Promise<T>,
  retry: NetFailure['retry'],
): Promise<T | undefined> {
  return on.runAction(action, work, (err) => hooks.onNetworkFailure(err, { action, repoPath: on.repo.path, retry }));
}
