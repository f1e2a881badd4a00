// Project-wide search: the query and its options belong to the window; the
// answer belongs to the repository (`app.repo.search`).
import { api, asGitError } from '../core/api';
import { windowLabel } from '../core/bridge';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import type { GrepOptions } from './hits';

export const SEARCH_DEBOUNCE_MS = 220;

export const search = $state({
  query: '',
  opts: { caseSensitive: false, regex: false, wholeWord: false } as GrepOptions,
});

// The number of the latest search started. Clearing the box counts as one,
// so an earlier search still running cannot land under an empty box.
let searchToken = 0;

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
  const token = ++searchToken;
  if (!repo || q.trim() === '') {
    slice.result = null;
    slice.error = null;
    slice.loading = false;
    return;
  }
  const fresh = repoGuard();
  const latest = () => token === searchToken && fresh();
  slice.loading = true;
  slice.error = null;
  const { caseSensitive, regex, wholeWord } = search.opts;
  try {
    const result = await api.grepRepo(repo.path, q, caseSensitive, regex, wholeWord, searchKey(), token);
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

/** Turns one option on or off and searches the stored query again at once. */
export function setSearchOption(key: keyof GrepOptions, value: boolean): Promise<void> {
  search.opts = { ...search.opts, [key]: value };
  return runSearch();
}

// For tests: no search started yet.
export function resetSearchForTests(): void {
  searchToken = 0;
  search.query = '';
  search.opts = { caseSensitive: false, regex: false, wholeWord: false };
}
