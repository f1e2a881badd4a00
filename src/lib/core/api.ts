// The page's one way to the core: one method per command, arguments in the
// command table's order, sent under their camelCase keys.
import { invoke } from './bridge';
import type {
  AheadBehind,
  BranchInfo,
  Commit,
  CommitFile,
  CommitResult,
  DiffFile,
  FileContent,
  FileVersions,
  GhInfo,
  GitError,
  GrepResult,
  OpKind,
  OpState,
  PrDetail,
  PrFile,
  Provider,
  PullRequest,
  Repo,
  RestoreOutcome,
  Section,
  Stash,
  StatusResult,
  Tag,
  TreeFile,
} from './types';

export type { DiffMode } from './types';

type Args = Record<string, unknown>;

function call<T>(cmd: string, args?: Args): Promise<T> {
  return invoke(cmd, args) as Promise<T>;
}

// Leaves out optional trailing arguments that were not given: the core reads
// a missing key as "none".
function withOptional(args: Args, optional: Args): Args {
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined) args[key] = value;
  }
  return args;
}

export function asGitError(e: unknown): GitError {
  if (typeof e === 'object' && e !== null && 'kind' in e && 'message' in e) {
    return e as GitError;
  }
  return { kind: 'git', message: String(e) };
}

export const api = {
  addRepo: (path: string) => call<Repo>('add_repo', { path }),
  cloneRepo: (url: string, destParent: string) => call<Repo>('clone_repo', { url, destParent }),
  initRepo: (path: string) => call<Repo>('init_repo', { path }),
  openRepoWindow: (repoId: string, displayName: string) => call<void>('open_repo_window', { repoId, displayName }),
  revealPath: (path: string) => call<void>('reveal_path', { path }),
  openPath: (path: string) => call<void>('open_path', { path }),

  getStatus: (repoPath: string) => call<StatusResult>('get_status', { repoPath }),
  getDiff: (repoPath: string, path: string, staged: boolean) => call<string>('get_diff', { repoPath, path, staged }),
  getFileVersions: (repoPath: string, path: string, mode: Section) =>
    call<FileVersions>('get_file_versions', { repoPath, path, mode }),
  compareRefs: (repoPath: string, base: string, target: string) =>
    call<DiffFile[]>('compare_refs', { repoPath, base, target }),

  listTree: (repoPath: string) => call<TreeFile[]>('list_tree', { repoPath }),
  getFileContent: (repoPath: string, path: string) => call<FileContent>('get_file_content', { repoPath, path }),
  writeFile: (repoPath: string, path: string, content: string) => call<void>('write_file', { repoPath, path, content }),
  createFile: (repoPath: string, path: string) => call<void>('create_file', { repoPath, path }),
  createDir: (repoPath: string, path: string) => call<void>('create_dir', { repoPath, path }),
  renamePath: (repoPath: string, from: string, to: string) => call<void>('rename_path', { repoPath, from, to }),
  deletePath: (repoPath: string, path: string) => call<void>('delete_path', { repoPath, path }),
  duplicatePath: (repoPath: string, path: string) => call<string>('duplicate_path', { repoPath, path }),
  restorePath: (repoPath: string, path: string) => call<RestoreOutcome>('restore_path', { repoPath, path }),
  applyPatch: (repoPath: string, patch: string, cached: boolean, reverse: boolean) =>
    call<void>('apply_patch', { repoPath, patch, cached, reverse }),
  grepRepo: (
    repoPath: string,
    query: string,
    caseSensitive: boolean,
    regex: boolean,
    wholeWord: boolean,
    searchKey: string,
    searchSerial: number,
  ) => call<GrepResult>('grep_repo', { repoPath, query, caseSensitive, regex, wholeWord, searchKey, searchSerial }),

  stagePath: (repoPath: string, path: string, force = false) => call<void>('stage_path', { repoPath, path, force }),
  unstagePath: (repoPath: string, path: string) => call<void>('unstage_path', { repoPath, path }),
  discardPath: (repoPath: string, path: string, untracked: boolean) =>
    call<void>('discard_path', { repoPath, path, untracked }),
  discardAll: (repoPath: string) => call<void>('discard_all', { repoPath }),
  commit: (repoPath: string, message: string, amend: boolean) =>
    call<CommitResult>('commit', { repoPath, message, amend }),
  headIsPushed: (repoPath: string) => call<boolean>('head_is_pushed', { repoPath }),

  listBranches: (repoPath: string) => call<BranchInfo[]>('list_branches', { repoPath }),
  switchBranch: (repoPath: string, name: string) => call<void>('switch_branch', { repoPath, name }),
  createBranch: (repoPath: string, name: string) => call<void>('create_branch', { repoPath, name }),
  aheadBehind: (repoPath: string) => call<AheadBehind>('ahead_behind', { repoPath }),
  fetch: (repoPath: string) => call<string>('fetch', { repoPath }),
  pull: (repoPath: string, mode: 'ff' | 'ff-only' | 'rebase', autostash = false) =>
    call<string>('pull', { repoPath, mode, autostash }),
  operationState: (repoPath: string) => call<OpState | null>('operation_state', { repoPath }),
  continueOperation: (repoPath: string, kind: OpKind) => call<string>('continue_operation', { repoPath, kind }),
  abortOperation: (repoPath: string, kind: OpKind) => call<string>('abort_operation', { repoPath, kind }),
  skipOperation: (repoPath: string, kind: OpKind) => call<string>('skip_operation', { repoPath, kind }),
  push: (repoPath: string, setUpstream: boolean, remote?: string, branch?: string) =>
    call<string>('push', withOptional({ repoPath, setUpstream }, { remote, branch })),
  pushBranch: (repoPath: string, remote: string, branch: string) =>
    call<string>('push_branch', { repoPath, remote, branch }),
  updateBranch: (repoPath: string, remote: string, branch: string) =>
    call<string>('update_branch', { repoPath, remote, branch }),
  setUpstream: (repoPath: string, branch: string, upstream: string) =>
    call<void>('set_upstream', { repoPath, branch, upstream }),

  getLog: (repoPath: string, limit: number, allBranches: boolean) =>
    call<Commit[]>('get_log', { repoPath, limit, allBranches }),
  fileLog: (repoPath: string, path: string, limit: number) => call<Commit[]>('file_log', { repoPath, path, limit }),
  unpushedCommits: (repoPath: string) => call<string[]>('unpushed_commits', { repoPath }),
  commitFiles: (repoPath: string, hash: string) => call<CommitFile[]>('commit_files', { repoPath, hash }),
  commitFileDiff: (repoPath: string, hash: string, path: string) =>
    call<string>('commit_file_diff', { repoPath, hash, path }),

  listStashes: (repoPath: string) => call<Stash[]>('list_stashes', { repoPath }),
  stashPush: (repoPath: string, message?: string) => call<void>('stash_push', withOptional({ repoPath }, { message })),
  stashApply: (repoPath: string, id: string) => call<void>('stash_apply', { repoPath, id }),
  stashPop: (repoPath: string, id: string) => call<void>('stash_pop', { repoPath, id }),
  stashDrop: (repoPath: string, id: string) => call<void>('stash_drop', { repoPath, id }),
  listTags: (repoPath: string) => call<Tag[]>('list_tags', { repoPath }),
  createTag: (repoPath: string, name: string, at?: string) =>
    call<void>('create_tag', withOptional({ repoPath, name }, { at })),
  checkoutTag: (repoPath: string, name: string) => call<void>('checkout_tag', { repoPath, name }),
  deleteTag: (repoPath: string, name: string) => call<void>('delete_tag', { repoPath, name }),
  checkoutCommit: (repoPath: string, hash: string) => call<void>('checkout_commit', { repoPath, hash }),
  createBranchAt: (repoPath: string, name: string, start: string) =>
    call<void>('create_branch_at', { repoPath, name, start }),
  cherryPick: (repoPath: string, hash: string) => call<string>('cherry_pick', { repoPath, hash }),
  revertCommit: (repoPath: string, hash: string) => call<string>('revert_commit', { repoPath, hash }),
  resetTo: (repoPath: string, hash: string, mode: 'soft' | 'mixed' | 'hard') =>
    call<void>('reset_to', { repoPath, hash, mode }),
  mergeBranch: (repoPath: string, name: string) => call<string>('merge_branch', { repoPath, name }),
  rebaseOnto: (repoPath: string, onto: string) => call<string>('rebase_onto', { repoPath, onto }),
  switchBranchForce: (repoPath: string, name: string) => call<void>('switch_force', { repoPath, name }),
  dropCommit: (repoPath: string, hash: string) => call<void>('drop_commit', { repoPath, hash }),
  renameBranch: (repoPath: string, oldName: string, newName: string) =>
    call<void>('rename_branch', { repoPath, old: oldName, new: newName }),
  deleteBranch: (repoPath: string, name: string, force: boolean) =>
    call<void>('delete_branch', { repoPath, name, force }),

  prList: (repoPath: string) => call<PullRequest[]>('pr_list', { repoPath }),
  prView: (repoPath: string, number: number) => call<PrDetail>('pr_view', { repoPath, number }),
  prFiles: (repoPath: string, number: number) => call<PrFile[]>('pr_files', { repoPath, number }),
  prCreate: (repoPath: string, title: string, body: string, base: string) =>
    call<string>('pr_create', { repoPath, title, body, base }),
  prReview: (repoPath: string, number: number, action: string, body: string) =>
    call<void>('pr_review', { repoPath, number, action, body }),
  prComment: (repoPath: string, number: number, body: string) => call<void>('pr_comment', { repoPath, number, body }),
  prMerge: (repoPath: string, number: number, method: string, headOid: string) =>
    call<void>('pr_merge', { repoPath, number, method, headOid }),
  prAddReviewer: (repoPath: string, number: number, reviewer: string) =>
    call<void>('pr_add_reviewer', { repoPath, number, reviewer }),
  prRemoveReviewer: (repoPath: string, number: number, reviewer: string) =>
    call<void>('pr_remove_reviewer', { repoPath, number, reviewer }),
  repoProvider: (repoPath: string) => call<Provider>('repo_provider', { repoPath }),
  ghAccounts: () => call<GhInfo>('gh_accounts'),
  ghSwitch: (user: string) => call<void>('gh_switch', { user }),
};
