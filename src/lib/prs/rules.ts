// The pull-request hub's pure rules: the provider message, the list search,
// which failures read as a wrong account or a missing gh, the addresses that
// may be opened, and the words and colours of checks, reviews and states.
import type { CheckSummary, GhInfo, PrDetail, Provider, PullRequest } from '../core/types';

export const PROVIDER_LABELS: Record<string, string> = {
  gitlab: 'GitLab',
  bitbucket: 'Bitbucket',
  other: 'this host',
  none: 'this repository',
};

/** Why the in-app hub does not serve a repository of this provider. */
export function providerMessage(p: Provider): string {
  if (p.provider === 'none') return 'No “origin” remote found for this repository.';
  const label = PROVIDER_LABELS[p.provider] ?? 'this host';
  const where = p.host !== '' ? ` (${p.host})` : '';
  return `In-app pull requests currently support GitHub. This repo is hosted on ${label}${where}.`;
}

/** The list's search: by title, ignoring case, or by number. */
export function filterPrs(prs: readonly PullRequest[], query: string): readonly PullRequest[] {
  const q = query.trim();
  if (q === '') return prs;
  const lower = q.toLowerCase();
  return prs.filter((p) => p.title.toLowerCase().includes(lower) || String(p.number).includes(q));
}

/** Only web addresses are handed to the system's opener: gh passes a check's
 * address through as the service wrote it, `file:` and the like included. */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\/[^\s/]/i.test(url.trim());
}

// The core's text when no gh program is found (after the kind's own lead-in).
const GH_MISSING_TEXT = 'The GitHub CLI (`gh`) was not found';

/** A load failure that says gh is not there at all: never an account problem. */
export function isGhMissing(error: string | null): boolean {
  return error !== null && error.includes(GH_MISSING_TEXT);
}

/** The core's own sentence about the missing program, without the lead-in its kind adds. */
export function ghMissingText(error: string): string {
  const at = error.indexOf(GH_MISSING_TEXT);
  return at >= 0 ? error.slice(at) : error;
}

const ACCOUNT_PHRASES = [
  'resolve to a repository',
  'could not resolve',
  'not logged in',
  'gh auth login',
  'authentication',
  'http 404',
  'not found',
];

export function looksLikeAccountIssue(error: string | null): boolean {
  if (!error || isGhMissing(error)) return false;
  const lower = error.toLowerCase();
  return ACCOUNT_PHRASES.some((p) => lower.includes(p));
}

export function firstActiveUser(info: GhInfo | null): string | null {
  return info?.accounts.find((a) => a.active)?.user ?? null;
}

/** What the list says about a failure: which panel, with the owner and the active account. */
export type ListFailure =
  | { kind: 'gh-missing' }
  | { kind: 'mismatch'; owner: string; active: string | null; ownerIsKnownAccount: boolean }
  | { kind: 'error' };

export function listFailure(error: string, provider: Provider | null, info: GhInfo | null): ListFailure {
  if (isGhMissing(error)) return { kind: 'gh-missing' };
  const owner = provider?.owner ?? '';
  const active = firstActiveUser(info);
  if (looksLikeAccountIssue(error) && owner !== '' && active !== owner) {
    const ownerIsKnownAccount = info?.accounts.some((a) => a.user === owner) ?? false;
    return { kind: 'mismatch', owner, active, ownerIsKnownAccount };
  }
  return { kind: 'error' };
}

export type Tone = 'success' | 'failure' | 'pending' | 'muted' | 'neutral';

export const CHECK_MARKS: Record<CheckSummary, { mark: string; tone: Tone }> = {
  pass: { mark: '✓', tone: 'success' },
  fail: { mark: '✕', tone: 'failure' },
  pending: { mark: '•', tone: 'pending' },
};

const REVIEW_BADGES: Record<string, { label: string; tone: Tone }> = {
  APPROVED: { label: 'Approved', tone: 'success' },
  CHANGES_REQUESTED: { label: 'Changes requested', tone: 'pending' },
  REVIEW_REQUIRED: { label: 'Review required', tone: 'neutral' },
};

export function reviewBadge(decision: string | null): { label: string; tone: Tone } | null {
  return (decision !== null && REVIEW_BADGES[decision]) || null;
}

/** "OPEN" reads "Open". */
export function stateLabel(state: string): string {
  return state.slice(0, 1) + state.slice(1).toLowerCase();
}

export function stateTone(state: string): 'open' | 'merged' | 'closed' {
  if (state === 'OPEN') return 'open';
  if (state === 'MERGED') return 'merged';
  return 'closed';
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export interface Banner {
  tone: Tone;
  icon: string;
  spin: boolean;
  label: string;
  detail: string | null;
}

export function checksBanner(p: PrDetail): Banner | null {
  if (p.checks === null) return null;
  const parts = [
    p.checks_pass ? `${p.checks_pass} passed` : '',
    p.checks_fail ? `${p.checks_fail} failing` : '',
    p.checks_pending ? `${p.checks_pending} pending` : '',
  ].filter((s) => s !== '');
  const detail = parts.length > 0 ? ` — ${parts.join(', ')}` : '';
  if (p.checks === 'fail')
    return { tone: 'failure', icon: 'x', spin: false, label: `Some checks were not successful${detail}`, detail: null };
  if (p.checks === 'pending')
    return {
      tone: 'pending',
      icon: 'rotate',
      spin: true,
      label: `Checks haven't completed yet${detail}`,
      detail: null,
    };
  return { tone: 'success', icon: 'check-circle', spin: false, label: `All checks have passed${detail}`, detail: null };
}

export function mergeBanner(p: PrDetail): Banner | null {
  if (p.state !== 'OPEN') return null;
  const b = (tone: Tone, icon: string, label: string, detail: string | null, spin = false): Banner => ({
    tone,
    icon,
    spin,
    label,
    detail,
  });
  if (p.mergeable === 'CONFLICTING')
    return b('failure', 'alert', 'This branch has conflicts', 'Conflicts must be resolved before merging.');
  if (p.mergeable === 'MERGEABLE') {
    switch (p.merge_state_status) {
      case 'BLOCKED':
        return b('pending', 'alert', 'Merging is blocked', 'Required reviews or checks are not yet satisfied.');
      case 'BEHIND':
        return b('pending', 'alert', 'This branch is out of date', 'Update with the base branch before merging.');
      case 'UNSTABLE':
        return b('pending', 'alert', 'Mergeable, but checks are failing', null);
      case 'DRAFT':
        return b('muted', 'git-commit', 'Draft pull request', 'Mark as ready for review to enable merging.');
      default:
        return b(
          'success',
          'check-circle',
          'No conflicts with the base branch',
          'Merging can be performed automatically.',
        );
    }
  }
  return b(
    'muted',
    'rotate',
    'Checking if this branch can be merged…',
    'GitHub is still computing mergeability.',
    true,
  );
}

/** The icon and tone of one check in the list. */
export function checkLook(status: string): { icon: string; tone: Tone; spin: boolean } {
  if (status === 'pass' || status === 'skip') return { icon: 'check', tone: 'success', spin: false };
  if (status === 'fail') return { icon: 'x', tone: 'failure', spin: false };
  return { icon: 'rotate', tone: 'pending', spin: true };
}
