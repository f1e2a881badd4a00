// The pure rules of acting on a pull request: whether it may be merged, and
// what the review and merge actions say.
import type { PrDetail } from '../core/types';

export type ReviewAction = 'approve' | 'request-changes' | 'comment';
export type MergeMethod = 'merge' | 'squash' | 'rebase';

/** Why the pull request may not be merged now, or null: the first rule that applies. */
export function prMergeBlockReason(p: PrDetail | null): string | null {
  if (!p || p.state !== 'OPEN') return 'This pull request is not open.';
  if (p.checks === 'fail') return 'Checks are failing.';
  if (p.checks === 'pending') return 'Checks are still running.';
  if (p.mergeable === 'CONFLICTING') return 'This branch has conflicts.';
  switch (p.merge_state_status) {
    case 'BLOCKED':
      return 'Required checks or reviews are not satisfied.';
    case 'BEHIND':
      return 'This branch must be updated with the base branch first.';
    case 'DIRTY':
      return 'This branch has conflicts.';
    case 'DRAFT':
      return 'Draft pull requests cannot be merged.';
    case 'UNSTABLE':
      return 'Checks are failing.';
    default:
      return null;
  }
}

export const REVIEW_TOASTS: Record<ReviewAction, string> = {
  approve: 'Approved',
  'request-changes': 'Requested changes',
  comment: 'Comment posted',
};

/** Whether the review box may be sent: an approval needs no text, the others do. */
export function canSubmitReview(action: ReviewAction, body: string): boolean {
  return action === 'approve' || body.trim() !== '';
}

export const mergeQuestion = (p: PrDetail, method: MergeMethod) => `Merge PR #${p.number} into ${p.base} (${method})?`;

/** What a merge that gh accepted did, read from the pull request afterwards:
 * gh exits 0 also when it only queued the merge or turned on auto-merge.
 * `state` is null when the pull request could not be read again. */
export function mergedToast(n: number, state: string | null): string {
  if (state === 'MERGED') return `Merged PR #${n}`;
  if (state === null) return `GitHub accepted the merge of PR #${n}, but its state could not be read back.`;
  return `PR #${n} is queued to merge: GitHub merges it once its requirements are met.`;
}

/** GitHub refused the merge: the head is no longer the commit the user saw. */
export const prChangedText = (n: number) =>
  `PR #${n} changed since it was opened, so it was not merged. It has been read again: review the changes, then merge.`;

/** The base branches a pull request from `current` may target: local names
 * and remote ones without their remote, each once, in branch order, never
 * the current branch. */
export function baseOptions(branches: readonly { name: string; is_remote: boolean }[], current: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const b of branches) {
    const name = b.is_remote ? b.name.slice(b.name.indexOf('/') + 1) : b.name;
    if (name === current || seen.has(name)) continue;
    seen.add(name);
    out.push(name);
  }
  return out;
}

const DEFAULT_BASES = ['main', 'master', 'develop', 'development'];

export function defaultBase(options: readonly string[]): string {
  return DEFAULT_BASES.find((b) => options.includes(b)) ?? options[0] ?? '';
}

/** A filter over many names made once: each keystroke only compares. */
export function baseFilter(options: readonly string[]): (query: string) => string[] {
  const lower = options.map((o) => o.toLowerCase());
  return (query) => {
    const q = query.trim().toLowerCase();
    if (q === '') return options.slice();
    const out: string[] = [];
    for (let i = 0; i < lower.length; i++) if (lower[i].includes(q)) out.push(options[i]);
    return out;
  };
}
