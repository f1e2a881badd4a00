// History operations started from the graph, the sidebar and the top bar,
// and carrying a stopped operation on (continue, skip, abort). Their words
// are in op-texts.ts.
import { api } from '../core/api';
import { actionOnActive, uiPrompt } from '../store/frame.svelte';
import { runNet } from '../store/net-hooks';
import { askYesNo } from '../core/shell';
import { activeRepo, app } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { OpKind } from '../core/types';
import {
  abortQuestion,
  carriedOnToast,
  checkoutCommitQuestion,
  dropQuestion,
  opLabel,
  rebaseQuestion,
  resetQuestion,
  revertQuestion,
  short,
  skipQuestion,
  stillConflicted,
} from './op-texts';

// Runs one changing command for the active repository: the question first
// ("no" leaves everything as it was), then the command in `run` with its
// toast, then the refresh whatever happened. What comes of it is the
// repository's it ran on, wherever the window is by then.
async function operate(
  question: string | null,
  work: (path: string) => Promise<string | void>,
  done: ((answer: string) => string) | null,
): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  if (question !== null && !(await askYesNo(question))) return;
  await on.run(async () => {
    const answer = ((await work(on.repo.path)) ?? '').trim();
    if (done) on.notify('info', done(answer));
  });
  await on.refresh();
}

const orElse = (fallback: string) => (answer: string) => answer || fallback;

export const checkoutCommit = (hash: string) =>
  operate(checkoutCommitQuestion(hash), (p) => api.checkoutCommit(p, hash), null);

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
  operate(revertQuestion(hash), (p) => api.revertCommit(p, hash), orElse('Reverted'));

export const dropCommit = (hash: string, subject: string) =>
  operate(
    dropQuestion(hash, subject, app.repo.unpushed),
    (p) => api.dropCommit(p, hash),
    () => `Dropped ${short(hash)}`,
  );

export const resetTo = (target: string, mode: 'soft' | 'mixed' | 'hard') =>
  operate(resetQuestion(target, mode), (p) => api.resetTo(p, target, mode), null);

export const mergeBranch = (name: string) => operate(null, (p) => api.mergeBranch(p, name), orElse('Merged'));

export const rebaseOnto = (onto: string) =>
  operate(rebaseQuestion(onto), (p) => api.rebaseOnto(p, onto), orElse('Rebased'));

// ---- a stopped operation --------------------------------------------------

async function carryOn(
  action: 'continue' | 'abort' | 'skip',
  question: ((l: string) => string) | null,
  call: (path: string, kind: OpKind) => Promise<string>,
): Promise<void> {
  const on = actionOnActive();
  const op = app.repo.opState;
  if (!on || !op) return;
  const l = opLabel(op.kind);
  if (action === 'continue') {
    const n = app.repo.status?.conflicts.length ?? 0;
    if (n > 0) return notify('error', stillConflicted(n, l));
  }
  if (question && !(await askYesNo(question(l)))) return;
  // A network failure may offer another account, but nothing is retried:
  // the operation may have gone on partly, and repeating it could do more.
  await runNet(
    action,
    on,
    async () => {
      await call(on.repo.path, op.kind);
      on.notify('info', carriedOnToast[action](l));
    },
    null,
  );
  await on.refresh();
}

export const continueOperation = () => carryOn('continue', null, (p, k) => api.continueOperation(p, k));

export const abortOperation = () => carryOn('abort', abortQuestion, (p, k) => api.abortOperation(p, k));

export const skipOperation = () => carryOn('skip', skipQuestion, (p, k) => api.skipOperation(p, k));
