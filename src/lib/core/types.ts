// Records that cross between the page and the core (snake_case, as sent),
// and the page-side value types shared by the views.

export interface GitError {
  kind: string;
  message: string;
}

export interface Repo {
  id: string;
  path: string;
  display_name: string;
  last_opened_at?: number;
}

export interface FileEntry {
  path: string;
  status: string;
  orig_path: string | null;
}
export type CommitFile = FileEntry;

export interface StatusResult {
  branch: string | null;
  upstream: string | null;
  oid: string | null;
  ahead: number;
  behind: number;
  detached: boolean;
  staged: FileEntry[];
  unstaged: FileEntry[];
  untracked: FileEntry[];
  conflicts: FileEntry[];
}

export interface CommitRef {
  name: string;
  kind: 'head' | 'tag' | 'remote' | 'local';
}

export interface Commit {
  hash: string;
  short: string;
  parents: string[];
  author_name: string;
  author_email: string;
  author_time: number;
  subject: string;
  body: string;
  refs: CommitRef[];
}

export interface CommitResult {
  summary: string;
}

export interface BranchInfo {
  name: string;
  oid: string;
  upstream: string | null;
  track: string | null;
  is_remote: boolean;
  committed: number;
}

export interface AheadBehind {
  ahead: number;
  behind: number;
  has_upstream: boolean;
}

export type OpKind = 'merge' | 'rebase' | 'cherry_pick' | 'revert';

export interface OpState {
  kind: OpKind;
  branch: string | null;
  step: number | null;
  total: number | null;
  can_skip: boolean;
}

export interface Stash {
  id: string;
  hash: string;
  message: string;
}

export interface Tag {
  name: string;
  oid: string;
  subject: string;
}

export interface TreeFile {
  path: string;
  status: string;
  ignored: boolean;
  is_dir: boolean;
}

export type Section = 'unstaged' | 'staged' | 'untracked';
export type DiffMode = 'unified' | 'split';

export interface DiffFile {
  path: string;
  additions: number;
  deletions: number;
  patch: string;
}

export interface FileVersions {
  old: string;
  new: string;
  binary: boolean;
}

export interface FileContent {
  kind: 'text' | 'image' | 'pdf' | 'video' | 'audio' | 'binary' | 'too_large';
  text: string | null;
  data_url: string | null;
  mime: string | null;
  ext: string;
  size: number;
  no_final_newline: boolean;
}

export interface RestoreOutcome {
  action: 'restored' | 'removed';
}

// One matching line: the path verbatim, the line number as git prints it
// (the first line is 1), the text without its leading white space, at most
// 400 characters.
export interface GrepHit {
  path: string;
  line: number;
  text: string;
}

// The answer of "grep_repo": the hits in git's order (a file's hits follow
// each other), whether more matching lines followed the last one kept, and
// the number of files among the hits.
export interface GrepResult {
  hits: GrepHit[];
  truncated: boolean;
  files: number;
}

// The records below belong to the pull-request area; its owner completes the
// field lists.

export interface PullRequest {
  number: number;
  title: string;
  author: string;
  head: string;
  base: string;
  state: string;
  is_draft: boolean;
  review_decision: string | null;
  checks: CheckSummary | null;
}

export type CheckStatus = 'pass' | 'fail' | 'pending' | 'skip';
export type CheckSummary = 'pass' | 'fail' | 'pending';

export interface PrCheck {
  name: string;
  status: CheckStatus;
  url: string;
}

export interface PrComment {
  author: string;
  body: string;
  created_at: string;
}

export interface PrReview {
  author: string;
  state: string;
  body: string;
}

export interface PrDetail {
  number: number;
  title: string;
  body: string;
  author: string;
  head: string;
  /** The head commit when it was read: a merge goes through only while it is still the head. */
  head_oid: string;
  base: string;
  state: string;
  review_decision: string | null;
  mergeable: string | null;
  merge_state_status: string | null;
  additions: number;
  deletions: number;
  commits: number;
  url: string;
  checks: CheckSummary | null;
  checks_list: PrCheck[];
  checks_pass: number;
  checks_fail: number;
  checks_pending: number;
  review_requests: string[];
  comments: PrComment[];
  reviews: PrReview[];
}

export interface PrFile {
  path: string;
  additions: number;
  deletions: number;
  patch: string;
}

export type ProviderKind = 'github' | 'gitlab' | 'bitbucket' | 'other' | 'none';

export interface Provider {
  provider: ProviderKind;
  host: string;
  owner: string;
  pr_url: string;
}

export interface GhAccount {
  user: string;
  active: boolean;
}

export interface GhInfo {
  installed: boolean;
  accounts: GhAccount[];
}

// One entry of a context menu; a separator is nothing else.
export interface MenuItem {
  label?: string;
  icon?: string;
  action?: () => void;
  danger?: boolean;
  separator?: boolean;
}

export interface SelectOption {
  value: string;
  label: string;
}
