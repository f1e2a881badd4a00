// Which failures of a network action another signed-in account could fix,
// and the account-fix dialog's words.
import type { GitError } from '../core/types';

// A refusal that an account cannot change: the SSH key or host key, or a
// local file the user may not write.
const NOT_ACCOUNT = ['permission denied (publickey)', 'host key verification failed'];
const ACCOUNT = ['repository not found', 'could not read username', 'authentication failed', 'access denied'];
// 403 as a whole word: never part of 4031 or x403.
const HTTP_403 = /(?<![0-9A-Za-z_])403(?![0-9A-Za-z_])/;

export function isAccountAccessError(err: GitError): boolean {
  const lower = err.message.toLowerCase();
  if (NOT_ACCOUNT.some((p) => lower.includes(p))) return false;
  if (err.kind === 'auth') return true;
  return ACCOUNT.some((p) => lower.includes(p)) || HTTP_403.test(lower);
}

const VERBS: Record<string, string> = { push: 'Push', pull: 'Pull', fetch: 'Fetch' };

export function accountFixTitle(action: string): string {
  return `${VERBS[action] ?? 'Operation'} failed — wrong GitHub account?`;
}

export const GITHUB_HOST = 'github.com';

/** The owner, with the host in parentheses when it is not GitHub's own. */
export function ownerSlug(owner: string, host: string): string {
  return host !== '' && host.toLowerCase() !== GITHUB_HOST ? `${owner} (${host})` : owner;
}
