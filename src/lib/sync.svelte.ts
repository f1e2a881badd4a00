// Fetch, pull and push, and background fetch. Named `fetchRepo`, never
// `fetch`, so the global stays reachable.
import { api } from './api';
import { activeRepo, app } from './state.svelte';
import { askYesNo } from './shell';
import { notify } from './toast.svelte';
import { refresh } from './worktree.svelte';
import { setSetting } from './settings.svelte';
import { run, uiPrompt } from './frame.svelte';

// The network actions land with their own views; until then they do nothing.
export async function fetchRepo(): Promise<void> {}

export function startAutoFetch(): void {}

export async function setAutoFetch(on: boolean): Promise<void> {
  await setSetting('autoFetch', on);
  startAutoFetch();
}

// ---- history operations --------------------------------------------------
// Minimal forms of the operation actions the graph's row menu calls; the
// operations area brings the full set.

const shortOf = (hash: string) => hash.slice(0, 7);

async function operate<T>(call: (path: string) => Promise<T>, question?: string): Promise<T | undefined> {
  const repo = activeRepo();
  if (!repo) return undefined;
  if (question !== undefined && !(await askYesNo(question))) return undefined;
  const out = await run(() => call(repo.path));
  await refresh();
  return out;
}

export async function checkoutCommit(hash: string): Promise<void> {
  await operate((p) => api.checkoutCommit(p, hash),
    `Check out ${shortOf(hash)}? This detaches HEAD (you won't be on a branch).`);
}

export async function createBranchAt(start: string): Promise<void> {
  if (!activeRepo()) return;
  const name = await uiPrompt({
    title: 'Create branch', label: `New branch from ${start} (checks it out)`,
    placeholder: 'feature/my-branch', confirmLabel: 'Create & switch',
  });
  if (name === null || name.trim() === '') return;
  await operate((p) => api.createBranchAt(p, name.trim(), start));
}

export async function cherryPick(hash: string): Promise<void> {
  const out = await operate((p) => api.cherryPick(p, hash));
  if (out !== undefined) notify('info', out || 'Cherry-picked');
}

export async function revertCommit(hash: string): Promise<void> {
  const out = await operate((p) => api.revertCommit(p, hash),
    `Revert ${shortOf(hash)}? This creates a new commit undoing its changes.`);
  if (out !== undefined) notify('info', out || 'Reverted');
}

export async function dropCommit(hash: string, subject: string): Promise<void> {
  let question = `Drop this commit?\n\n${shortOf(hash)}  ${subject}\n\nIt will be removed from history (rewrites the branch).`;
  if (!app.repo.unpushed.includes(hash)) {
    question += '\n\n\u26A0\uFE0F This commit appears to be already pushed \u2014 dropping it will require a force-push.';
  }
  let done = false;
  await operate(async (p) => { await api.dropCommit(p, hash); done = true; }, question);
  if (done) notify('info', `Dropped ${shortOf(hash)}`);
}

export async function resetTo(target: string, mode: 'soft' | 'mixed' | 'hard'): Promise<void> {
  const label = /^[0-9a-fA-F]{7,40}$/.test(target) ? target.slice(0, 7) : target;
  const question = mode === 'hard'
    ? `Hard reset to ${label}? This DISCARDS all uncommitted changes and moves the current branch. Cannot be undone.`
    : `Reset (${mode}) the current branch to ${label}?`;
  await operate((p) => api.resetTo(p, target, mode), question);
}
