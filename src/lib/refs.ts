// The ref picker's and the branch drop-down's lists: filtering, and the slice
// of rows a fixed-height list draws for its scroll position.
import type { BranchInfo } from './types';
import { localNameOf } from './branches.svelte';

export const PICKER_LIMIT = 300;

// `keys` (the names lower-cased, made once per list) spares a keystroke
// lower-casing thousands of names again.
export function filterRefs(items: readonly string[], query: string, keys?: readonly string[]): string[] {
  const q = query.trim().toLowerCase();
  if (q === '') return items.slice();
  if (!keys || keys.length !== items.length) return items.filter((n) => n.toLowerCase().includes(q));
  const out: string[] = [];
  for (let i = 0; i < items.length; i++) if (keys[i].includes(q)) out.push(items[i]);
  return out;
}

// The rows [start, end) to draw, with a few extra on each side so a fast
// scroll never shows a gap.
export function visibleSlice(scrollTop: number, viewHeight: number, rowHeight: number, count: number, overscan = 6) {
  const start = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const end = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan);
  return { start, end: Math.max(start, end) };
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
    (b) => b.is_remote && b.name.toLowerCase().includes(bq) && !localNames.has(localNameOf(b.name)),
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

export function pushTitle(ahead: number): string {
  return ahead > 0 ? `Push ${ahead} commit${ahead === 1 ? '' : 's'} (marked ↑ in the graph)` : 'git push';
}
