// Branches, stashes and tags: the sidebar's selected branch, switching with a
// way out when local changes block it, and the branch, stash and tag actions.
// The lists themselves come with the refresh (`app.repo.branches`, `stashes`,
// `tags`); the selection and a blocked switch are `app.repo.branch`.
import { api, asGitError } from '../core/api';
import { actionOnActive, uiPrompt, type RepoAction } from '../store/frame.svelte';
import { askYesNo } from '../core/shell';
import { app, repoGuard } from '../store/state.svelte';
import type { Stash } from '../core/types';
import { stripRemote } from './refs';

export const autoStashMessage = (branch: string) => `brimwater: auto-stash before switching to ${branch}`;

export function selectBranch(name: string, remote: boolean): void {
  const slice = app.repo.branch;
  const cur = slice.selected;
  slice.selected = cur && cur.name === name ? null : { name, remote };
}

export async function checkoutSelectedBranch(): Promise<void> {
  const sel = app.repo.branch.selected;
  if (!sel) return;
  if (sel.remote) await checkoutRemote(sel.name);
  else await switchBranch(sel.name);
}

// Whether a failed switch was refused because local changes would be lost.
export function isBlockedSwitch(message: string): boolean {
  const m = message.toLowerCase();
  return m.includes('overwritten by checkout') || m.includes('commit your changes or stash');
}

// Git lists the files in the way as indented lines.
export function blockingFiles(message: string): string[] {
  return message
    .split('\n')
    .filter((line) => /^\s+\S/.test(line))
    .map((line) => line.trim());
}

// The way out of a blocked switch is offered in the view it was asked from;
// once the window has left that view, the refusal is told as it came.
async function trySwitch(name: string): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  const inView = repoGuard();
  const slice = app.repo.branch;
  const done = await on.run(() => api.switchBranch(on.repo.path, name), 'quiet');
  if (done.ok) {
    slice.selected = null;
    await on.refresh();
  } else if (isBlockedSwitch(done.error.message) && inView()) {
    slice.switchConflict = { branch: name, files: blockingFiles(done.error.message) };
  } else {
    on.notify('error', done.error.message);
  }
}

export async function switchBranch(name: string): Promise<void> {
  await trySwitch(name);
}

export { stripRemote };

export async function checkoutRemote(name: string): Promise<void> {
  await trySwitch(stripRemote(name));
}

// Git's answer to a stash of nothing: what blocks the switch then is not
// saved by a stash (untracked files in the way), and the switch says what.
export function isNothingToStash(message: string): boolean {
  return message.includes('No local changes to save');
}

// Stashes the changes in the way, switches, and reapplies them. Only an entry
// this flow made is ever popped: a push with nothing to save makes none, and
// another window may push one meanwhile, so the entry is found again by its
// commit right before the pop.
export async function switchConflictStash(): Promise<void> {
  const slice = app.repo.branch;
  const conflict = slice.switchConflict;
  if (!conflict) return;
  slice.switchConflict = null;
  const on = actionOnActive();
  if (!on) return;
  const repo = on.repo;
  const { branch } = conflict;
  await on.run(async () => {
    const before = (await api.listStashes(repo.path))[0]?.hash ?? null;
    let saved = true;
    try {
      await api.stashPush(repo.path, autoStashMessage(branch));
    } catch (e) {
      // Any other refusal is the core's to tell, as it comes.
      if (!isNothingToStash(asGitError(e).message)) throw e;
      saved = false;
    }
    const top: Stash | undefined = saved ? (await api.listStashes(repo.path))[0] : undefined;
    const made = top && top.hash !== before ? top : null;
    try {
      await api.switchBranch(repo.path, branch);
    } catch (e) {
      if (!made) throw e;
      const m = asGitError(e).message;
      throw {
        kind: asGitError(e).kind,
        message: `${m}\n\nYour changes are kept in the stash entry ${made.id} ("${made.message}").`,
      };
    }
    if (!made) {
      on.notify('info', `Switched to ${branch}`);
      return;
    }
    const entry = (await api.listStashes(repo.path).catch(() => [] as Stash[])).find((s) => s.hash === made.hash);
    try {
      if (!entry) throw new Error('stash entry gone');
      await api.stashPop(repo.path, entry.id);
      on.notify('info', `Switched to ${branch} — changes reapplied`);
    } catch {
      on.notify('info', `Switched to ${branch}. Your changes stayed in the stash (couldn't reapply cleanly).`);
    }
  });
  await on.refresh();
}

export async function switchConflictForce(): Promise<void> {
  const slice = app.repo.branch;
  const conflict = slice.switchConflict;
  if (!conflict) return;
  slice.switchConflict = null;
  const on = actionOnActive();
  if (!on) return;
  await on.run(async () => {
    await api.switchBranchForce(on.repo.path, conflict.branch);
    on.notify('info', `Switched to ${conflict.branch}`);
  });
  await on.refresh();
}

export function cancelSwitchConflict(): void {
  app.repo.branch.switchConflict = null;
}

export async function createBranch(name: string): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  await on.run(() => api.createBranch(on.repo.path, name));
  await on.refresh();
}

// The branch switcher's "Create branch…": asks for the name, then creates
// the branch at HEAD and switches to it.
export async function newBranch(): Promise<void> {
  const name = await uiPrompt({ title: 'Create branch', placeholder: 'branch-name', confirmLabel: 'Create & switch' });
  const trimmed = name?.trim() ?? '';
  if (trimmed !== '') await createBranch(trimmed);
}

export async function setBranchUpstream(name: string, upstream: string | null): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  const answer = await uiPrompt({
    title: 'Set tracked branch',
    label: `Upstream for "${name}"`,
    value: upstream ?? `origin/${name}`,
    placeholder: 'origin/branch',
    confirmLabel: 'Set upstream',
  });
  const value = answer?.trim();
  if (!value) return;
  await on.run(() => api.setUpstream(on.repo.path, name, value));
  await on.refresh();
}

export async function renameBranch(oldName: string): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  const answer = await uiPrompt({
    title: 'Rename branch',
    label: `Rename "${oldName}" to`,
    value: oldName,
    confirmLabel: 'Rename',
  });
  const value = answer?.trim();
  if (!value || value === oldName) return;
  await on.run(() => api.renameBranch(on.repo.path, oldName, value));
  await on.refresh();
}

export async function deleteBranch(name: string): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  const repo = on.repo;
  if (!(await askYesNo(`Delete branch "${name}"?`))) return;
  app.busy = true;
  try {
    await api.deleteBranch(repo.path, name, false);
    on.notify('info', `Deleted ${name}`);
  } catch (e) {
    const m = asGitError(e).message;
    if (
      m.toLowerCase().includes('not fully merged') &&
      (await askYesNo(`"${name}" isn't fully merged. Force-delete and discard its unmerged commits?`))
    ) {
      try {
        await api.deleteBranch(repo.path, name, true);
        on.notify('info', `Force-deleted ${name}`);
      } catch (e2) {
        on.notify('error', asGitError(e2).message);
      }
    } else {
      on.notify('error', m);
    }
  } finally {
    app.busy = false;
  }
  await on.refresh();
}

// ---- stashes and tags -----------------------------------------------------
// Each runs its command inside `run` and refreshes after success and failure
// alike. The prompts (`newStash`, `newTag`) trim what the user typed; a drop
// or delete asks first only when told to (a row's button asks, the context
// menu's item acts at once).

export interface AskFirst {
  ask?: boolean;
}

async function inRepo(action: (path: string, on: RepoAction) => Promise<void>): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  await on.run(() => action(on.repo.path, on));
  await on.refresh();
}

export function stashChanges(message?: string): Promise<void> {
  return inRepo(async (p, on) => {
    await api.stashPush(p, message);
    on.notify('info', 'Stashed changes');
  });
}

export function stashApply(id: string, pop: boolean): Promise<void> {
  return inRepo(async (p, on) => {
    if (pop) await api.stashPop(p, id);
    else await api.stashApply(p, id);
    on.notify('info', pop ? 'Popped stash' : 'Applied stash');
  });
}

// The top bar's Stash: an optional message, blank for none.
export async function newStash(): Promise<void> {
  const answer = await uiPrompt({
    title: 'Stash changes',
    label: 'Message (optional)',
    placeholder: 'WIP',
    confirmLabel: 'Stash',
    allowEmpty: true,
  });
  if (answer === null) return;
  const message = answer.trim();
  await stashChanges(message === '' ? undefined : message);
}

export async function stashDrop(id: string, how: AskFirst = {}): Promise<void> {
  if (how.ask && !(await askYesNo(`Drop ${id}?`))) return;
  return inRepo(async (p, on) => {
    await api.stashDrop(p, id);
    on.notify('info', 'Dropped stash');
  });
}

export function createTag(name: string, at?: string): Promise<void> {
  return inRepo(async (p, on) => {
    await api.createTag(p, name, at);
    on.notify('info', `Tagged ${name}`);
  });
}

export function checkoutTag(name: string): Promise<void> {
  return inRepo((p) => api.checkoutTag(p, name));
}

export async function deleteTag(name: string, how: AskFirst = {}): Promise<void> {
  if (how.ask && !(await askYesNo(`Delete tag ${name}?`))) return;
  return inRepo((p) => api.deleteTag(p, name));
}

// Asks for a tag's name; tags the given commit, or HEAD.
export async function newTag(at?: { hash: string; short: string }): Promise<void> {
  const answer = await uiPrompt({
    title: 'Create tag',
    label: at ? `Tag at ${at.short}` : 'Tag on HEAD',
    placeholder: 'v1.0.0',
    confirmLabel: 'Create tag',
  });
  const name = answer?.trim();
  if (name) await createTag(name, at?.hash);
}
