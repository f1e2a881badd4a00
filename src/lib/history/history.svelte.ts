// History, the graph and diffs: what the right panel and the centre show for
// history, the selected commit's changed paths, one file's history, the
// branch comparison and the graph's display settings.
import { api, asGitError } from '../core/api';
import { compareBase } from './compare';
import { baseName } from '../kit/paths';
import { run } from '../store/frame.svelte';
import { loadCommitFiles, refresh } from '../store/refresh.svelte';
import { toggleRight } from '../store/layout';
import { setSetting } from '../store/settings.svelte';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import type { Commit } from '../core/types';

export const FILE_LOG_LIMIT = 200;

export function selectWip(): void {
  app.repo.panel = 'wip';
  app.repo.history.selectedCommit = null;
}

export function selectCommit(commit: Commit): void {
  const view = app.repo;
  const history = view.history;
  // The previous commit's files must not show under the new one while its answer is on the way.
  if (history.selectedCommit?.hash !== commit.hash) history.commitFiles = [];
  view.panel = 'commit';
  history.selectedCommit = commit;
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

export async function showFileHistory(path: string): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  const view = app.repo;
  const history = view.history;
  view.panel = 'history';
  history.selectedCommit = null;
  const mine = history.fileHistoryTurn.begin();
  history.fileHistory = { path, commits: [], loading: true };
  if (!app.rightVisible) await toggleRight(true);
  // Another history opened since, the panel closed, or the window moved on.
  const superseded = () => !fresh() || !mine() || history.fileHistory?.path !== path;
  try {
    const commits = await api.fileLog(repo.path, path, FILE_LOG_LIMIT);
    if (superseded()) return;
    history.fileHistory = { path, commits, loading: false };
    if (commits.length === 0) notify('info', `${baseName(path)} has no commit history yet`);
  } catch (e) {
    if (superseded()) return;
    history.fileHistory = { path, commits: [], loading: false };
    notify('error', asGitError(e).message);
  }
}

export function closeFileHistory(): void {
  app.repo.history.fileHistory = null;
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
  view.history.compare = { base, target, files };
  view.view = 'code';
  view.centerView = 'compare';
}

export function closeCompare(): void {
  app.repo.centerView = 'graph';
  app.repo.history.compare = null;
}
