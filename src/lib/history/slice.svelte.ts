// The history area's part of the repository view: the selected commit and
// its changed paths, one file's history and the branch comparison.
import type { Commit, CommitFile, DiffFile } from '../core/types';
import { latestOnly } from '../kit/latest';

export class HistorySlice {
  selectedCommit = $state.raw<Commit | null>(null);
  commitFiles = $state.raw<CommitFile[]>([]);
  fileHistory = $state<{ path: string; commits: Commit[]; loading: boolean } | null>(null);
  // Answered whole by the core: a large comparison is read without proxies.
  compare = $state.raw<{ base: string; target: string; files: DiffFile[] } | null>(null);
  /** Each opened history takes a turn: opening the same file twice keeps only the later answer. */
  readonly fileHistoryTurn = latestOnly();
}
