// Written by tests/records_fixture_test.cpp from the core's encoders (rerun it with
// BRIMWATER_UPDATE_FIXTURES=1 after a record changes); the type check proves each
// record against its page type.
import type {
  AheadBehind, BranchInfo, Commit, CommitResult, DiffFile, FileContent, FileEntry, FileVersions, GhInfo, GitError, GrepResult, OpState, PrDetail, PrFile, Provider, PullRequest, Repo, RestoreOutcome, Stash, StatusResult, Tag, TreeFile,
} from '../../core/types';

export const records = {
  repo: {
    "id": "1f2e",
    "path": "/home/u/r",
    "display_name": "r"
  } satisfies Repo,
  fileEntry: {
    "path": "src/new.ts",
    "status": "R",
    "orig_path": "src/old.ts"
  } satisfies FileEntry,
  fileEntryPlain: {
    "path": "a.txt",
    "status": "M",
    "orig_path": null
  } satisfies FileEntry,
  status: {
    "branch": "main",
    "upstream": "origin/main",
    "oid": "0123456789abcdef0123456789abcdef01234567",
    "ahead": 2,
    "behind": 1,
    "detached": false,
    "staged": [
      {
        "path": "src/new.ts",
        "status": "R",
        "orig_path": "src/old.ts"
      }
    ],
    "unstaged": [
      {
        "path": "a.txt",
        "status": "M",
        "orig_path": null
      }
    ],
    "untracked": [
      {
        "path": "new.txt",
        "status": "?",
        "orig_path": null
      }
    ],
    "conflicts": [
      {
        "path": "both.txt",
        "status": "U",
        "orig_path": null
      }
    ]
  } satisfies StatusResult,
  statusUnborn: {
    "branch": null,
    "upstream": null,
    "oid": null,
    "ahead": 0,
    "behind": 0,
    "detached": true,
    "staged": [],
    "unstaged": [],
    "untracked": [],
    "conflicts": []
  } satisfies StatusResult,
  commit: {
    "hash": "0123456789abcdef0123456789abcdef01234567",
    "short": "0123456",
    "parents": [
      "89abcdef0123456789abcdef0123456789abcdef"
    ],
    "author_name": "Ada",
    "author_email": "ada@example.com",
    "author_time": 1700000000,
    "subject": "Subject",
    "body": "Body",
    "refs": [
      {
        "name": "main",
        "kind": "head"
      },
      {
        "name": "v1",
        "kind": "tag"
      }
    ]
  } satisfies Commit,
  commitResult: {
    "summary": "[main 0123456] Subject"
  } satisfies CommitResult,
  branch: {
    "name": "main",
    "oid": "0123456",
    "upstream": "origin/main",
    "track": "[ahead 1]",
    "is_remote": false,
    "committed": 1700000000
  } satisfies BranchInfo,
  remoteBranch: {
    "name": "origin/main",
    "oid": "0123456",
    "upstream": null,
    "track": null,
    "is_remote": true,
    "committed": 1700000000
  } satisfies BranchInfo,
  aheadBehind: {
    "ahead": 1,
    "behind": 2,
    "has_upstream": true
  } satisfies AheadBehind,
  opState: {
    "kind": "rebase",
    "branch": "topic",
    "step": 2,
    "total": 5,
    "can_skip": true
  } satisfies OpState,
  opStateBare: {
    "kind": "merge",
    "branch": null,
    "step": null,
    "total": null,
    "can_skip": false
  } satisfies OpState,
  stash: {
    "id": "stash@{0}",
    "hash": "0123456",
    "message": "WIP on main"
  } satisfies Stash,
  tag: {
    "name": "v1",
    "oid": "0123456",
    "subject": "Release"
  } satisfies Tag,
  treeFile: {
    "path": "src",
    "status": "clean",
    "ignored": false,
    "is_dir": true
  } satisfies TreeFile,
  diffFile: {
    "path": "a.txt",
    "additions": 3,
    "deletions": 1,
    "patch": "diff --git a/a.txt b/a.txt\n"
  } satisfies DiffFile,
  fileVersions: {
    "old": "old\n",
    "new": "new\n",
    "binary": false
  } satisfies FileVersions,
  fileContentText: {
    "kind": "text",
    "text": "hello\n",
    "data_url": null,
    "mime": null,
    "ext": "txt",
    "size": 6,
    "no_final_newline": false
  } satisfies FileContent,
  fileContentImage: {
    "kind": "image",
    "text": null,
    "data_url": "data:image/png;base64,AAAA",
    "mime": "image/png",
    "ext": "png",
    "size": 3,
    "no_final_newline": true
  } satisfies FileContent,
  grepResult: {
    "hits": [
      {
        "path": "src/a b.ts",
        "line": 12,
        "text": "const needle = 1;"
      }
    ],
    "truncated": true,
    "files": 1
  } satisfies GrepResult,
  grepResultEmpty: {
    "hits": [],
    "truncated": false,
    "files": 0
  } satisfies GrepResult,
  restoreOutcome: {
    "action": "removed"
  } satisfies RestoreOutcome,
  pullRequest: {
    "number": 12,
    "title": "Add a thing",
    "author": "alice",
    "head": "topic",
    "base": "main",
    "state": "OPEN",
    "is_draft": true,
    "review_decision": "APPROVED",
    "checks": "pass"
  } satisfies PullRequest,
  pullRequestBare: {
    "number": 3,
    "title": "",
    "author": "",
    "head": "",
    "base": "",
    "state": "",
    "is_draft": false,
    "review_decision": null,
    "checks": null
  } satisfies PullRequest,
  prDetail: {
    "number": 12,
    "title": "Add a thing",
    "body": "Body",
    "author": "alice",
    "head": "topic",
    "head_oid": "7a1c0e5f3b9d2e4a6c8b0d1f3e5a7c9b2d4f6e8a",
    "base": "main",
    "state": "OPEN",
    "review_decision": "REVIEW_REQUIRED",
    "mergeable": "MERGEABLE",
    "merge_state_status": "CLEAN",
    "additions": 10,
    "deletions": 2,
    "commits": 3,
    "url": "https://github.com/acme/app/pull/12",
    "checks": "fail",
    "checks_list": [
      {
        "name": "build",
        "status": "pass",
        "url": "https://ci/1"
      },
      {
        "name": "lint",
        "status": "fail",
        "url": ""
      }
    ],
    "checks_pass": 1,
    "checks_fail": 1,
    "checks_pending": 0,
    "review_requests": [
      "bob",
      "acme/core"
    ],
    "comments": [
      {
        "author": "bob",
        "body": "Looks good",
        "created_at": "2024-01-02T03:04:05Z"
      }
    ],
    "reviews": [
      {
        "author": "carol",
        "state": "APPROVED",
        "body": ""
      }
    ]
  } satisfies PrDetail,
  prDetailBare: {
    "number": 5,
    "title": "",
    "body": "",
    "author": "",
    "head": "",
    "head_oid": "",
    "base": "",
    "state": "",
    "review_decision": null,
    "mergeable": null,
    "merge_state_status": null,
    "additions": 0,
    "deletions": 0,
    "commits": 0,
    "url": "",
    "checks": null,
    "checks_list": [],
    "checks_pass": 0,
    "checks_fail": 0,
    "checks_pending": 0,
    "review_requests": [],
    "comments": [],
    "reviews": []
  } satisfies PrDetail,
  prFile: {
    "path": "src/a b.ts",
    "additions": 2,
    "deletions": 1,
    "patch": "diff --git a/src/a b.ts b/src/a b.ts\n"
  } satisfies PrFile,
  provider: {
    "provider": "github",
    "host": "github.com",
    "owner": "acme",
    "pr_url": "https://github.com/acme/app/pulls"
  } satisfies Provider,
  providerNone: {
    "provider": "none",
    "host": "",
    "owner": "",
    "pr_url": ""
  } satisfies Provider,
  ghInfo: {
    "installed": true,
    "accounts": [
      {
        "user": "alice",
        "active": true
      },
      {
        "user": "bob",
        "active": false
      }
    ]
  } satisfies GhInfo,
  ghInfoMissing: {
    "installed": false,
    "accounts": []
  } satisfies GhInfo,
  gitError: {
    "kind": "no_upstream",
    "message": "This branch has no upstream configured.\n\nno upstream"
  } satisfies GitError,
};
