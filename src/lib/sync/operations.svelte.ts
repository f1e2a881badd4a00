// History operations started from the graph, the sidebar and the top bar,
// and carrying a stopped operation on (continue, skip, abort).
import { api } from '../core/api';
import { run, uiPrompt } from '../store/frame.svelte';
import { askYesNo } from '../core/shell';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { runNet } from './sync.svelte';
import { notify } from '../store/toast.svelte';
import type { OpKind } from '../core/types';
import { refresh } from '../worktree/worktree.svelte';

export function opLabel(kind: OpKind): string {
  return kind === 'cherry_pick' ? 'cherry-pick' : kind;
}

const short = (hash: string) => hash.slice(0, 7);

// Runs one changing command for the active repository: the question first
// ("no" leaves everything as it was), then the command in `run` with its
// toast, then the refresh whatever happened. A late answer for a repository
// the window has left shows nothing there.
async function operate(
  question: string | null,
  work: (path: string) => Promise<string | void>,
  done: ((answer: string) => string) | null,
): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  if (question !== null && !(await askYesNo(question))) return;
  const live = repoGuard();
  await run(async () => {
    const answer = ((await work(repo.path)) ?? '').trim();
    if (done && live()) notify('info', done(answer));
  });
  if (live()) await refresh();
}

const orElse = (fallback: string) => (answer: string) => answer || fallback;

export const checkoutCommit = (hash: string) =>
  operate(
    `Check out ${short(hash)}? This detaches HEAD (you won't be on a branch).`,
    (p) => api.checkoutCommit(p, hash),
    null,
  );

export async function createBranchAt(start: string): Promise<void> {
  if (!activeRepo()) return;
  const name = await uiPrompt({
    title: 'Create branch',
    label: `New branch from ${start} (checks it out)`,
    placeholder: 'feature/my-branch',
    confirmLabel: 'Create & switch',
  });
  const trimmed = name?.trim() ?? '';
  if (trimmed === '') return;
  await operate(null, (p) => api.createBranchAt(p, trimmed, start), null);
}

export const cherryPick = (hash: string) => operate(null, (p) => api.cherryPick(p, hash), orElse('Cherry-picked'));

export const revertCommit = (hash: string) =>
  operate(
    `Revert ${short(hash)}? This creates a new commit undoing its changes.`,
    (p) => api.revertCommit(p, hash),
    orElse('Reverted'),
  );

export function dropQuestion(hash: string, subject: string, unpushed: readonly string[]): string {
  let q = `Drop this commit?\n\n${short(hash)}  ${subject}\n\nIt will be removed from history (rewrites the branch).`;
  if (!unpushed.includes(hash)) {
    q += '\n\n\u26A0\uFE0F This commit appears to be already pushed — dropping it will require a force-push.';
  }
  return q;
}

export const dropCommit = (hash: string, subject: string) =>
  operate(
    dropQuestion(hash, subject, app.repo.unpushed),
    (p) => api.dropCommit(p, hash),
    () => `Dropped ${short(hash)}`,
  );

export function resetQuestion(target: string, mode: 'soft' | 'mixed' | 'hard'): string {
  const label = /^[0-9a-f]{7,40}$/i.test(target) ? short(target) : target;
  return mode === 'hard'
    ? `Hard reset to ${label}? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.`
    : `Reset (${mode}) the current branch to ${label}?`;
}

export const resetTo = (target: string, mode: 'soft' | 'mixed' | 'hard') =>
  operate(resetQuestion(target, mode), (p) => api.resetTo(p, target, mode), null);

export const mergeBranch = (name: string) => operate(null, (p) => api.mergeBranch(p, name), orElse('Merged'));

export const rebaseOnto = (onto: string) =>
  operate(`Rebase the current branch onto "${onto}"?`, (p) => api.rebaseOnto(p, onto), orElse('Rebased'));

// ---- a stopped operation --------------------------------------------------

async function carryOn(
  action: 'continue' | 'abort' | 'skip',
  question: ((l: string) => string) | null,
  call: (path: string, kind: OpKind) => Promise<string>,
  done: (l: string) => string,
): Promise<void> {
  const repo = activeRepo();
  const op = app.repo.opState;
  if (!repo || !op) return;
  const l = opLabel(op.kind);
  if (action === 'continue') {
    const n = app.repo.status?.conflicts.length ?? 0;
    if (n > 0)
      return notify('error', `Still ${n} conflicted file(s) to resolve and stage before the ${l} can continue.`);
  }
  if (question && !(await askYesNo(question(l)))) return;
  const live = repoGuard();
  await runNet(action, async () => {
    await call(repo.path, op.kind);
    if (live()) notify('info', done(l));
  });
  if (live()) await refresh();
}

export const continueOperation = () =>
  carryOn(
    'continue',
    null,
    (p, k) => api.continueOperation(p, k),
    (l) => `Continued the ${l}`,
  );

export const abortOperation = () =>
  carryOn(
    'abort',
    (l) =>
      `Abort the ${l}?\n\nThe repository goes back to where it was before the ${l} started. Any conflict resolutions you've made will be lost.`,
    (p, k) => api.abortOperation(p, k),
    (l) => `Aborted the ${l}`,
  );

export const skipOperation = () =>
  carryOn(
    'skip',
    (l) =>
      `Skip this commit?\n\nThe commit that's currently stuck will be dropped from the ${l} and its changes will not be applied.`,
    (p, k) => api.skipOperation(p, k),
    (l) => `Skipped a commit in the ${l}`,
  );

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
