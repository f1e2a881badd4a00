// The ref picker's and the branch drop-down's lists: their filtering.
import type { BranchInfo } from '../core/types';

// The local name of a remote-tracking branch: origin/feat/x is feat/x.
export function stripRemote(remoteName: string): string {
  const slash = remoteName.indexOf('/');
  const rest = slash < 0 ? '' : remoteName.slice(slash + 1);
  return rest === '' ? remoteName : rest;
}

export const PICKER_LIMIT = 300;

// The matches of a query, read by place, with no copy of the names.
export interface RefMatches {
  readonly size: number;
  at(j: number): string;
}

const KEPT = 24;

// The filter of one list: the names whose lower-cased text contains the
// trimmed, lower-cased query, in input order. Nothing walks the names until
// the first query; the lower-cased names are made then, once. A query that
// contains an earlier one (the next keystroke, mostly) narrows that one's
// matches, and a query typed before comes back as it was.
export function refMatcher(items: readonly string[]): (query: string) => RefMatches {
  const all: RefMatches = { size: items.length, at: (j) => items[j] };
  let keys: string[] | undefined;
  const known: { q: string; hits: number[] }[] = [];
  return (query) => {
    const q = query.trim().toLowerCase();
    if (q === '') return all;
    let found = known.find((k) => k.q === q);
    if (!found) {
      keys ??= items.map((n) => n.toLowerCase());
      let base: (typeof known)[number] | undefined;
      for (const k of known) if (q.includes(k.q) && (!base || k.q.length > base.q.length)) base = k;
      const hits: number[] = [];
      if (base) {
        for (const i of base.hits) if (keys[i].includes(q)) hits.push(i);
      } else {
        for (let i = 0; i < keys.length; i++) if (keys[i].includes(q)) hits.push(i);
      }
      found = { q, hits };
      known.push(found);
      if (known.length > KEPT) known.shift();
    }
    const hits = found.hits;
    return { size: hits.length, at: (j) => items[hits[j]] };
  };
}

export function filterRefs(items: readonly string[], query: string): string[] {
  const m = refMatcher(items)(query);
  return Array.from({ length: m.size }, (_, j) => m.at(j));
}

export type DropRow =
  { kind: 'local'; branch: BranchInfo } | { kind: 'header' } | { kind: 'remote'; branch: BranchInfo };

// The branch drop-down's rows: every local (in the store's order) unless a
// filter is typed; remote branches only for a filter, and only those with no
// local branch of the same short name.
export function dropdownRows(branches: readonly BranchInfo[], query: string): DropRow[] {
  const bq = query.trim().toLowerCase();
  const locals = branches.filter((b) => !b.is_remote);
  const rows: DropRow[] = locals
    .filter((b) => bq === '' || b.name.toLowerCase().includes(bq))
    .map((branch) => ({ kind: 'local', branch }));
  if (bq === '') return rows;
  const localNames = new Set(locals.map((b) => b.name));
  const remotes = branches.filter(
    (b) => b.is_remote && b.name.toLowerCase().includes(bq) && !localNames.has(stripRemote(b.name)),
  );
  if (remotes.length > 0) {
    rows.push({ kind: 'header' });
    for (const branch of remotes) rows.push({ kind: 'remote', branch });
  }
  return rows;
}

export const PULL_MODES = [
  { id: 'ff', label: 'Merge (fast-forward when possible)' },
  { id: 'ff-only', label: 'Fast-forward only' },
  { id: 'rebase', label: 'Rebase my commits on top' },
] as const;

interface TitleState {
  opState: unknown;
  status: { detached: boolean; upstream: string | null } | null;
  behind: number;
  pullMode: string;
}

export function updateTitle(s: TitleState): string {
  if (s.opState) return 'Finish or abort the operation in progress first';
  if (s.status?.detached) return "You're on a detached commit — check out a branch to update it";
  if (!s.status?.upstream) return "This branch isn't tracking a remote branch yet";
  const how = s.pullMode === 'rebase' ? 'rebasing your commits on top' : 'merging';
  const n = s.behind;
  if (n === 0) return `Fetch and integrate — nothing waiting right now (${how})`;
  return `Bring in ${n} commit${n === 1 ? '' : 's'} by ${how}. Uncommitted work is stashed and restored.`;
}

export const NO_REMOTE = "There's no remote to push to";

// `hasRemote` false: a push could only fail, and the button says why.
export function pushTitle(ahead: number, hasRemote: boolean | null = null): string {
  if (hasRemote === false) return NO_REMOTE;
  return ahead > 0 ? `Push ${ahead} commit${ahead === 1 ? '' : 's'} (marked ↑ in the graph)` : 'git push';
}
