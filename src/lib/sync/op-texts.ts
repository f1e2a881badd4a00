// The words of fetch, pull, push and the history operations: their
// questions, toasts and banner lines, and the reading of git's answers that
// chooses a toast. No state: the actions in sync.svelte.ts and
// operations.svelte.ts use them.
import type { OpKind } from '../core/types';

export function opLabel(kind: OpKind): string {
  return kind === 'cherry_pick' ? 'cherry-pick' : kind;
}

export const short = (hash: string) => hash.slice(0, 7);

// ---- fetch, pull, push ------------------------------------------------------

export const UP_TO_DATE = /up.to.date/i;

const refs = (n: number) => `${n} ref${n === 1 ? '' : 's'}`;

// Git marks a ref the prune took away with "-" ("[deleted]"): it was not
// updated, and is counted apart.
export function fetchedToast(out: string): string {
  if (out === '') return 'Already up to date';
  let updated = 0;
  let pruned = 0;
  for (const line of out.split('\n')) {
    if (!line.includes('->') && !line.includes('[new')) continue;
    if (/^\s*-\s/.test(line) || line.includes('[deleted]')) pruned++;
    else updated++;
  }
  if (updated > 0 && pruned > 0) return `Fetched — ${refs(updated)} updated, ${pruned} pruned`;
  if (updated > 0) return `Fetched — ${refs(updated)} updated`;
  if (pruned > 0) return `Fetched — ${refs(pruned)} pruned`;
  return 'Fetched';
}

export function pulledToast(out: string): string {
  if (UP_TO_DATE.test(out)) return 'Already up to date';
  return (
    out
      .split('\n')
      .map((l) => l.trim())
      .find((l) => l !== '') ?? 'Pulled'
  );
}

export const updateRefusal = {
  operation: (kind: OpKind) => `There's a ${opLabel(kind)} in progress. Finish or abort it before updating.`,
  detached: "You're on a detached commit, not a branch — there's nothing to update. Check out a branch first.",
  noBranch: 'No branch is checked out.',
  noUpstream: (branch: string) =>
    `${branch} isn't tracking a remote branch yet, so there's nothing to pull. Push it to create one.`,
};

const REFUSAL_WORDS = /\b(rejected|denied|declined|protected|blocked|forbidden)\b/i;
const REJECTED_MARK = /!\s*\[rejected\]|\[remote rejected\]/i;

function escapeRe(s: string): RegExp {
  return new RegExp(s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
}

// Whether a push answer says the remote refused. Only the lines where git or
// the remote speak of the outcome count ("remote:", "error:", git's "!" status
// mark), and the pushed branch's name and the remote's address are taken out
// of them first: a successful push of `fix-blocked-login`, or to
// `…/protected.git`, is no refusal.
export function isPushRejected(output: string, branch?: string | null, remoteUrl?: string | null): boolean {
  const names = [remoteUrl, branch].filter((n): n is string => !!n && n.trim() !== '');
  for (const raw of output.split('\n')) {
    const line = raw.trim();
    const bang = /^!/.test(line);
    if (!bang && !/^(remote:|error:)/i.test(line)) continue;
    let text = line;
    for (const n of names) text = text.replace(escapeRe(n), ' ');
    // An address (a pull-request link, an scp-style remote) names the
    // repository, never the outcome.
    text = text.replace(/[a-z][a-z0-9+.-]*:\/\/\S+|\S+@\S+:\S+/gi, ' ');
    if (REJECTED_MARK.test(text) || REFUSAL_WORDS.test(text)) return true;
  }
  return false;
}

const PROGRESS = /^(enumerating|counting|compressing|writing|total|delta|resolving) /i;
const TELLING = /rejected|denied|declined|protected|blocked|forbidden|error|hook/i;

// The most telling line of a push answer. The remote's address is not read
// for the telling words: a remote at `…/protected.git` names no refusal.
export function firstRemoteLine(output: string): string {
  const lines = output
    .split('\n')
    .map((l) => (l.startsWith('remote:') ? l.slice(7).trimStart() : l).trim())
    .filter((l) => l !== '' && !PROGRESS.test(l));
  const url = originUrl(output);
  const telling = (l: string) => TELLING.test(url ? l.replace(escapeRe(url), ' ') : l);
  return lines.find(telling) ?? lines[0] ?? '';
}

// The remote's address as git names it in its "To <address>" line.
export function originUrl(output: string): string | null {
  const m = /^To (.+)$/m.exec(output);
  return m ? m[1].trim() : null;
}

const MOVED = /repository moved|repository has moved|repository renamed|use the new location/i;

// The toast of a finished push: its kind and text. `dest` is "to <branch>"
// or "to remote"; `stray` the upstream the branch tracked before, when the
// push replaced it.
export function pushedToast(
  out: string,
  branch: string | null,
  dest: string,
  stray: string | null,
): { kind: 'info' | 'error'; text: string } {
  if (isPushRejected(out, branch, originUrl(out))) {
    return { kind: 'error', text: firstRemoteLine(out) || 'Push was rejected by the remote' };
  }
  if (UP_TO_DATE.test(out)) return { kind: 'info', text: 'Already up to date' };
  if (MOVED.test(out)) {
    return {
      kind: 'info',
      text: `Pushed ${dest}.\nHeads up: this repo has moved on the server — your "origin" URL is the old one. Update it to silence this notice.`,
    };
  }
  if (stray !== null)
    return { kind: 'info', text: `Pushed ${dest} and set it as upstream (this branch was tracking ${stray})` };
  return { kind: 'info', text: `Pushed ${dest}` };
}

// ---- history operations -------------------------------------------------------

export const checkoutCommitQuestion = (hash: string) =>
  `Check out ${short(hash)}? This detaches HEAD (you won't be on a branch).`;

export const revertQuestion = (hash: string) => `Revert ${short(hash)}? This creates a new commit undoing its changes.`;

export const rebaseQuestion = (onto: string) => `Rebase the current branch onto "${onto}"?`;

export function dropQuestion(hash: string, subject: string, unpushed: readonly string[]): string {
  let q = `Drop this commit?\n\n${short(hash)}  ${subject}\n\nIt will be removed from history (rewrites the branch).`;
  if (!unpushed.includes(hash)) {
    q += '\n\n\u26A0\uFE0F This commit appears to be already pushed — dropping it will require a force-push.';
  }
  return q;
}

export function resetQuestion(target: string, mode: 'soft' | 'mixed' | 'hard'): string {
  const label = /^[0-9a-f]{7,40}$/i.test(target) ? short(target) : target;
  return mode === 'hard'
    ? `Hard reset to ${label}? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.`
    : `Reset (${mode}) the current branch to ${label}?`;
}

// ---- a stopped operation ------------------------------------------------------

export const stillConflicted = (n: number, l: string) =>
  `Still ${n} conflicted file(s) to resolve and stage before the ${l} can continue.`;

export const abortQuestion = (l: string) =>
  `Abort the ${l}?\n\nThe repository goes back to where it was before the ${l} started. Any conflict resolutions you've made will be lost.`;

export const skipQuestion = (l: string) =>
  `Skip this commit?\n\nThe commit that's currently stuck will be dropped from the ${l} and its changes will not be applied.`;

export const carriedOnToast = {
  continue: (l: string) => `Continued the ${l}`,
  abort: (l: string) => `Aborted the ${l}`,
  skip: (l: string) => `Skipped a commit in the ${l}`,
};

// The banner's two lines.
export function bannerTitle(op: {
  kind: OpKind;
  branch: string | null;
  step: number | null;
  total: number | null;
}): string {
  const l = opLabel(op.kind);
  const name = l.charAt(0).toUpperCase() + l.slice(1);
  if (op.kind === 'rebase' && op.step && op.total) {
    const onto = op.branch ? ` of ${op.branch}` : '';
    return `${name}${onto} in progress — commit ${op.step} of ${op.total}`;
  }
  return `${name} in progress`;
}

export function bannerDetail(kind: OpKind, conflicts: number): string {
  if (conflicts > 0) {
    const one = conflicts === 1;
    return `${conflicts} file${one ? '' : 's'} still conflicted. Resolve ${one ? 'it' : 'them'} and stage the result, then continue.`;
  }
  return `Conflicts are resolved. Continue to finish the ${opLabel(kind)}.`;
}
