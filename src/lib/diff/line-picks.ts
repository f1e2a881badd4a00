// The diff view's line picks as plain state: per hunk a set of picked line
// positions and the anchor of shift-click ranges, and the one-at-a-time
// application. The view keeps a `PickState` and replaces it with what these
// functions answer; a hunk that did not change keeps its own set object, so
// rows of other hunks need not update.
import { APPLY_MODES, buildPatch, canPickLines, type ApplyMode, type Hunk, type ParsedFile } from './patch';
import type { Section } from '../core/types';

export interface PickState {
  readonly picks: ReadonlyMap<number, ReadonlySet<number>>;
  readonly anchors: ReadonlyMap<number, number>;
  readonly busy: boolean;
}

const NONE: ReadonlySet<number> = new Set();

export function emptyPicks(): PickState {
  return { picks: new Map(), anchors: new Map(), busy: false };
}

/** A new patch: positions of the old one mean nothing; a running application stays running. */
export function resetPicks(s: PickState): PickState {
  return { ...emptyPicks(), busy: s.busy };
}

/** Whether the view offers any action at all for the section. */
export function canAct(section: Section | null): boolean {
  return section === 'staged' || section === 'unstaged';
}

/** Whether single lines of this file may be picked in this section. */
export function linePicksAllowed(section: Section | null, file: ParsedFile): boolean {
  return canAct(section) && canPickLines(file);
}

export function pickedIn(s: PickState, hunk: Hunk): ReadonlySet<number> {
  return s.picks.get(hunk.index) ?? NONE;
}

const changed = (hunk: Hunk, i: number) => {
  const k = hunk.lines[i]?.kind;
  return k === 'add' || k === 'del';
};

function withSet(s: PickState, hunk: Hunk, set: ReadonlySet<number>, anchor?: number): PickState {
  const picks = new Map(s.picks);
  picks.set(hunk.index, set);
  let anchors = s.anchors;
  if (anchor !== undefined) {
    anchors = new Map(s.anchors);
    (anchors as Map<number, number>).set(hunk.index, anchor);
  }
  return { picks, anchors, busy: s.busy };
}

/**
 * A click on line `i` of a hunk. With Shift and an anchor in this hunk, every
 * changed line between the two is added (nothing removed, the anchor stays);
 * otherwise the line is toggled and becomes the anchor. A line that is not a
 * changed line does nothing.
 */
export function toggle(s: PickState, hunk: Hunk, i: number, shift: boolean): PickState {
  if (!changed(hunk, i)) return s;
  const set = new Set(pickedIn(s, hunk));
  const anchor = s.anchors.get(hunk.index);
  if (shift && anchor !== undefined) {
    const [lo, hi] = anchor <= i ? [anchor, i] : [i, anchor];
    for (let k = lo; k <= hi; k++) if (changed(hunk, k)) set.add(k);
    return withSet(s, hunk, set);
  }
  if (set.has(i)) set.delete(i);
  else set.add(i);
  return withSet(s, hunk, set, i);
}

export function selectWholeHunk(s: PickState, hunk: Hunk): PickState {
  const set = new Set<number>();
  for (const l of hunk.lines) if (l.kind === 'add' || l.kind === 'del') set.add(l.i);
  return withSet(s, hunk, set);
}

export function clearHunk(s: PickState, hunk: Hunk): PickState {
  return withSet(s, hunk, new Set());
}

/** "1 line", "3 lines". */
export function linesLabel(n: number): string {
  return `${n} line${n === 1 ? '' : 's'}`;
}

/** The header bar's accent part: the header up to and including its second "@@" ("@@@" in a combined diff). */
export function headerLead(header: string): string {
  let n = 0;
  while (header[n] === '@') n++;
  const run = '@'.repeat(Math.max(n, 2));
  const second = header.indexOf(' ' + run, n);
  return second < 0 ? header : header.slice(0, second + 1 + run.length);
}

export function discardQuestion(path: string, picked: number | null): string {
  const what = picked === null ? 'this hunk' : linesLabel(picked);
  return `Discard ${what} from ${path}?\n\nThis rewrites the file and cannot be undone.`;
}

export const NOTHING_PICKED = 'Select at least one changed line first.';

export interface ApplyDeps {
  confirm(question: string): Promise<boolean>;
  applyHunk(patch: string, cached: boolean, reverse: boolean): Promise<unknown>;
  notifyError(text: string): void;
}

/** Where the view keeps its state across the awaits of an application. */
export interface PickHolder {
  get(): PickState;
  set(s: PickState): void;
}

/**
 * Applies one hunk, or its picked lines, in a mode. Does nothing while an
 * application of this view runs. Failures are reported by `applyHunk`; the
 * hunk's picks are cleared afterwards either way.
 */
export async function applyPicks(
  holder: PickHolder,
  deps: ApplyDeps,
  file: ParsedFile,
  hunk: Hunk,
  mode: ApplyMode,
  partial: boolean,
  path: string,
): Promise<void> {
  if (holder.get().busy) return;
  const set = partial ? pickedIn(holder.get(), hunk) : null;
  const { cached, reverse } = APPLY_MODES[mode];
  const patch = buildPatch(file, hunk, set, reverse);
  if (patch === null) {
    deps.notifyError(NOTHING_PICKED);
    return;
  }
  if (mode === 'discard' && !(await deps.confirm(discardQuestion(path, set ? set.size : null)))) return;
  if (holder.get().busy) return;
  holder.set({ ...holder.get(), busy: true });
  try {
    await deps.applyHunk(patch, cached, reverse);
  } finally {
    holder.set({ ...clearHunk(holder.get(), hunk), busy: false });
  }
}
