// Project-wide search: the query and its options belong to the window; the
// answer belongs to the repository (`app.repo.search`).
import { api, asGitError } from '../core/api';
import { windowLabel } from '../core/bridge';
import { latestOnly } from '../kit/latest';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import type { StatusResult } from '../core/types';
import type { GrepOptions } from './hits';

export const SEARCH_DEBOUNCE_MS = 220;

export const search = $state({
  query: '',
  opts: { caseSensitive: false, regex: false, wholeWord: false } as GrepOptions,
});

// A turn for every search started. Clearing the box takes one, so an earlier
// search still running cannot land under an empty box. The window's, not the
// repository's: the core ends a search of this window's key by the turn's
// number, which only ever grows.
let searches = latestOnly();

// Whose searches these are, for the core: a search under this key ends the
// one before it. A reload starts the count again, so each page load has a
// key of its own.
const loadMark = Math.random().toString(36).slice(2);
export const searchKey = (): string => `${windowLabel()} ${loadMark}`;

/** Searches the active repository for the stored query, or for `query` after storing it. */
export async function runSearch(query?: string): Promise<void> {
  if (query !== undefined) search.query = query;
  const q = search.query;
  const repo = activeRepo();
  const slice = app.repo.search;
  const turn = searches.begin();
  if (!repo || q.trim() === '') {
    slice.result = null;
    slice.error = null;
    slice.loading = false;
    return;
  }
  const fresh = repoGuard();
  const latest = () => turn() && fresh();
  slice.readsAt = app.repo.reads;
  slice.statusAt = app.repo.status;
  slice.loading = true;
  slice.error = null;
  const { caseSensitive, regex, wholeWord } = search.opts;
  try {
    const result = await api.grepRepo(repo.path, q, caseSensitive, regex, wholeWord, searchKey(), turn.serial);
    if (latest()) slice.result = result;
  } catch (e) {
    // Only a newer search of this window cancels one: that one answers.
    if (asGitError(e).kind === 'cancelled') return;
    if (latest()) {
      slice.result = null;
      slice.error = asGitError(e).message;
    }
  } finally {
    if (latest()) slice.loading = false;
  }
}

const clean = (s: StatusResult) => s.staged.length + s.unstaged.length + s.untracked.length + s.conflicts.length === 0;

/** Whether the hits shown may no longer be where they say: a refresh has
 * come since they were asked for, and it cannot rule out a change of the
 * files. Only a clean work tree whose status (HEAD included) is the one
 * read then holds the same files; a refresh keeps an equal status's object. */
export function searchIsStale(): boolean {
  const view = app.repo;
  const slice = view.search;
  if (!slice.result || search.query.trim() === '' || slice.readsAt === view.reads) return false;
  const status = view.status;
  return !(status !== null && status === slice.statusAt && clean(status));
}

/** Searches again after a refresh that may have moved the hits; the panel keeps its place. */
export async function refreshSearch(): Promise<void> {
  if (searchIsStale()) await runSearch();
}

/** Turns one option on or off and searches the stored query again at once. */
export function setSearchOption(key: keyof GrepOptions, value: boolean): Promise<void> {
  search.opts = { ...search.opts, [key]: value };
  return runSearch();
}

// For tests: no search started yet.
export function resetSearchForTests(): void {
  searches = latestOnly();
  search.query = '';
  search.opts = { caseSensitive: false, regex: false, wholeWord: false };
}
