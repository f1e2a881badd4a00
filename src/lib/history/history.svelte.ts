// History, the graph and diffs: what the right panel and the centre show for
// history, the selected commit's changed paths, one file's history, the
// branch comparison and the graph's display settings.
import { api, asGitError } from '../core/api';
import { compareBase } from './compare';
import { baseName } from './commitdetail';
import { run } from '../store/frame.svelte';
import { toggleRight } from '../store/layout';
import { setSetting } from '../store/settings.svelte';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { Commit } from '../core/types';
import { refresh } from '../worktree/worktree.svelte';

export const FILE_LOG_LIMIT = 200;

// Loads the changed paths of the selected commit; a late answer for another
// commit or repository is dropped.
export async function loadCommitFiles(hash: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  try {
    const files = await api.commitFiles(repo.path, hash);
    if (fresh() && app.repo.selectedCommit?.hash === hash) app.repo.commitFiles = files;
  } catch {
    if (fresh() && app.repo.selectedCommit?.hash === hash) app.repo.commitFiles = [];
  }
}

export function selectWip(): void {
  app.repo.panel = 'wip';
  app.repo.selectedCommit = null;
}

export function selectCommit(commit: Commit): void {
  const view = app.repo;
  // The previous commit's files must not show under the new one while its answer is on the way.
  if (view.selectedCommit?.hash !== commit.hash) view.commitFiles = [];
  view.panel = 'commit';
  view.selectedCommit = commit;
  void loadCommitFiles(commit.hash);
}

/** Back from a file to the graph. */
export function showGraph(): void {
  app.repo.centerView = 'graph';
}

export function selectCommitFile(path: string, hash: string, status: string): void {
  app.repo.selected = { kind: 'commit', path, hash, status };
  app.repo.centerView = 'file';
}

export async function setGraphAllBranches(on: boolean): Promise<void> {
  await setSetting('graphAllBranches', on);
  await refresh();
}

export const setShowGraph = (on: boolean) => setSetting('showGraph', on);
export const setDateFormat = (format: 'relative' | 'absolute') => setSetting('dateFormat', format);
export const setShowAvatars = (on: boolean) => setSetting('showAvatars', on);

// Each opened history counts, so opening the same file twice keeps only the later answer.
let historySerial = 0;

export async function showFileHistory(path: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  const view = app.repo;
  view.panel = 'history';
  view.selectedCommit = null;
  const mine = ++historySerial;
  view.fileHistory = { path, commits: [], loading: true };
  if (!app.rightVisible) await toggleRight(true);
  // Another history opened since, the panel closed, or the window moved on.
  const superseded = () => !fresh() || mine !== historySerial || view.fileHistory?.path !== path;
  try {
    const commits = await api.fileLog(repo.path, path, FILE_LOG_LIMIT);
    if (superseded()) return;
    view.fileHistory = { path, commits, loading: false };
    if (commits.length === 0) notify('info', `${baseName(path)} has no commit history yet`);
  } catch (e) {
    if (superseded()) return;
    view.fileHistory = { path, commits: [], loading: false };
    notify('error', asGitError(e).message);
  }
}

export function closeFileHistory(): void {
  app.repo.fileHistory = null;
  app.repo.panel = 'wip';
}

export async function compareWithCurrent(target: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const base = compareBase(app.repo.status);
  if (base === target) {
    notify('info', "That's the current branch.");
    return;
  }
  const fresh = repoGuard();
  const view = app.repo;
  const files = await run(() => api.compareRefs(repo.path, base, target));
  if (files === undefined || !fresh()) return;
  view.compare = { base, target, files };
  view.view = 'code';
  view.centerView = 'compare';
}

export function closeCompare(): void {
  app.repo.centerView = 'graph';
  app.repo.compare = null;
}
