/*
 * Holds the list of commands and answers lookups on it. A row is built at compile time: `task` and
 * its variants derive the handler and the key types from the work function's parameters, and
 * `changing`, `network` or `making_repository` then adds the lock. The dispatcher's lookup and the
 * JSON listing read the same rows, so an edit here reaches both. As the table is constexpr, a
 * wrong number of keys, or a lock key that is not a text key of its row, stops the build.
 */
#include "core/commands/command_table.hpp"

#include <string>

#include "core/commands/command_row.hpp"
#include "core/git/accounts.hpp"
#include "core/git/branch_ops.hpp"
#include "core/git/branches.hpp"
#include "core/git/commit.hpp"
#include "core/git/commit_files.hpp"
#include "core/git/compare.hpp"
#include "core/git/diff.hpp"
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/files.hpp"
#include "core/git/history_ops.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/provider.hpp"
#include "core/git/prs.hpp"
#include "core/git/remotes.hpp"
#include "core/git/repos.hpp"
#include "core/git/search.hpp"
#include "core/git/staging.hpp"
#include "core/git/stash.hpp"
#include "core/git/status.hpp"
#include "core/git/tags.hpp"

namespace bw {

namespace {

// A clone's new folder: the repository it makes, and the lock it takes.
std::string clone_target(const CommandArgs& args) {
  // Both keys have been read and checked before a lock folder is worked out, so the empty
  // fallbacks only spare this function a failure path. With destParent "/work" and a URL whose
  // folder name comes out as "tool", the result is "/work/tool". The name must be the one the
  // clone gives its folder, or the lock would stand for a different folder.
  return args.text("destParent").value_or(std::string()) + "/" +
         clone_folder_name(args.text("url").value_or(std::string()));
}

// Every command by its wire name. A task row names its work function and the
// keys of that function's parameters, in order; the immediate commands' keys
// are read by the dispatcher itself. A row's lock (command_table.hpp): a
// command that writes the work tree, the index or the refs is `changing`,
// one that only talks to a remote is `network`, one that makes a repository
// is `making_repository`; reads take none.
constexpr CommandRow kCommands[] = {
    task<repo_from_folder, "path">("add_repo"),
    making_repository(task<clone_into_folder, "url", "destParent">("clone_repo"), &clone_target),
    making_repository(task<init_in_folder, "path">("init_repo"), "path"),
    immediate<"repoId", "displayName">("open_repo_window"),
    immediate<"path">("reveal_path"),
    immediate<"path">("open_path"),
    task<read_status, "repoPath">("get_status"),
    task<get_diff, "repoPath", "path", "staged">("get_diff"),
    task<get_file_versions, "repoPath", "path", "mode">("get_file_versions"),
    task_json_text<compare_refs_json, "repoPath", "base", "target">("compare_refs"),
    task_json_text<read_tree_files_json, "repoPath">("list_tree"),
    task_encoded<read_file_content, "repoPath", "path">("get_file_content"),
    changing(task<write_file_atomically, "repoPath", "path", "content">("write_file")),
    changing(task<make_empty_file, "repoPath", "path">("create_file")),
    changing(task<make_folder, "repoPath", "path">("create_dir")),
    changing(task<move_path, "repoPath", "from", "to">("rename_path")),
    changing(task<remove_path, "repoPath", "path">("delete_path")),
    changing(task<copy_to_free_name, "repoPath", "path">("duplicate_path")),
    changing(task<restore_path_to_head, "repoPath", "path">("restore_path")),
    changing(task<apply_patch_text, "repoPath", "patch", "cached", "reverse">("apply_patch")),
    task_encoded<search_worktree, "repoPath", "query", "caseSensitive", "regex", "wholeWord", "searchKey",
                 "searchSerial">("grep_repo"),
    changing(task<stage_in_index, "repoPath", "path", "force">("stage_path")),
    changing(task<unstage_in_index, "repoPath", "path">("unstage_path")),
    changing(task<discard_path_change, "repoPath", "path", "untracked">("discard_path")),
    changing(task<discard_all_changes, "repoPath">("discard_all")),
    changing(task<make_commit, "repoPath", "message", "amend">("commit")),
    task<head_in_upstream, "repoPath">("head_is_pushed"),
    task<read_branches, "repoPath">("list_branches"),
    changing(task<switch_branch, "repoPath", "name">("switch_branch")),
    changing(task<create_branch, "repoPath", "name">("create_branch")),
    task<read_ahead_behind, "repoPath">("ahead_behind"),
    network(task<fetch_with_prune, "repoPath">("fetch")),
    changing(task<pull_current_branch, "repoPath", "mode", "autostash">("pull")),
    task<read_operation_state, "repoPath">("operation_state"),
    changing(task<continue_operation, "repoPath", "kind">("continue_operation")),
    changing(task<abort_operation, "repoPath", "kind">("abort_operation")),
    changing(task<skip_operation, "repoPath", "kind">("skip_operation")),
    network(task<push_current_branch, "repoPath", "setUpstream", "remote", "branch">("push")),
    network(task<push_branch_to_remote, "repoPath", "remote", "branch">("push_branch")),
    network(task<fast_forward_branch, "repoPath", "remote", "branch">("update_branch")),
    changing(task<set_tracking_branch, "repoPath", "branch", "upstream">("set_upstream")),
    task_encoded<get_log, "repoPath", "limit", "allBranches">("get_log"),
    task_encoded<file_log, "repoPath", "path", "limit">("file_log"),
    task<unpushed_commits, "repoPath">("unpushed_commits"),
    task_encoded<commit_files, "repoPath", "hash">("commit_files"),
    task<commit_file_diff, "repoPath", "hash", "path">("commit_file_diff"),
    task<read_stashes, "repoPath">("list_stashes"),
    changing(task<stash_push, "repoPath", "message">("stash_push")),
    changing(task<stash_apply, "repoPath", "id">("stash_apply")),
    changing(task<stash_pop, "repoPath", "id">("stash_pop")),
    changing(task<stash_drop, "repoPath", "id">("stash_drop")),
    task<read_tags, "repoPath">("list_tags"),
    changing(task<create_tag, "repoPath", "name", "at">("create_tag")),
    changing(task<checkout_tag, "repoPath", "name">("checkout_tag")),
    changing(task<delete_tag, "repoPath", "name">("delete_tag")),
    changing(task<checkout_commit, "repoPath", "hash">("checkout_commit")),
    changing(task<create_branch_at, "repoPath", "name", "start">("create_branch_at")),
    changing(task<cherry_pick_commit, "repoPath", "hash">("cherry_pick")),
    changing(task<revert_without_edit, "repoPath", "hash">("revert_commit")),
    changing(task<reset_head_to, "repoPath", "hash", "mode">("reset_to")),
    changing(task<merge_into_head, "repoPath", "name">("merge_branch")),
    changing(task<rebase_head_onto, "repoPath", "onto">("rebase_onto")),
    changing(task<switch_force, "repoPath", "name">("switch_force")),
    changing(task<drop_from_history, "repoPath", "hash">("drop_commit")),
    changing(task<rename_branch, "repoPath", "old", "new">("rename_branch")),
    changing(task<delete_branch, "repoPath", "name", "force">("delete_branch")),
    task_encoded<list_pull_requests, "repoPath">("pr_list"),
    task_encoded<view_pull_request, "repoPath", "number">("pr_view"),
    task_encoded<pull_request_files, "repoPath", "number">("pr_files"),
    task<open_pull_request, "repoPath", "title", "body", "base">("pr_create"),
    task<send_pr_review, "repoPath", "number", "action", "body">("pr_review"),
    task<add_pr_comment, "repoPath", "number", "body">("pr_comment"),
    task<merge_pull_request, "repoPath", "number", "method", "headOid">("pr_merge"),
    task<add_pr_reviewer, "repoPath", "number", "reviewer">("pr_add_reviewer"),
    task<remove_pr_reviewer, "repoPath", "number", "reviewer">("pr_remove_reviewer"),
    task<detect_provider, "repoPath">("repo_provider"),
    task<read_gh_accounts>("gh_accounts"),
    task<switch_gh_account, "user">("gh_switch"),
};

}  // namespace

// The span views static storage, so it stays valid for the whole run. Keys are matched to
// parameters by place alone: swapping two text keys in a row still compiles, but hands each value
// to the wrong parameter.
std::span<const CommandRow> command_table() { return kCommands; }

// Scans the rows in order and returns a pointer into the static table, which the caller must not
// free. Names have to be unique, since the first match wins and nothing checks for duplicates: a
// second row of the same name would appear in the JSON listing but never be found here.
const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

// The results are string literals, so the views do not expire. The switch has no default, which
// lets a compiler warn when a new ArgType has no name here. A trailing "?" marks a key that may be
// absent or null.
std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "string";
    case ArgType::optional_text:
      return "string?";
    case ArgType::boolean:
      return "boolean";
    case ArgType::u32:
      return "u32";
    case ArgType::i64:
      return "i64";
    // Optional covers only absence and null: a value that is present goes through the plain u32
    // reader, so -1 is still refused.
    case ArgType::optional_u32:
      return "u32?";
  }
  // Reached only by a value outside the enumerators; the function needs a return on that path too.
  return "string";
}

// Works on the span it is given, so a caller can list a smaller table. Locks and handlers are left
// out. The open_repo_window row, for example, becomes
// {"name":"open_repo_window","runsAs":"immediate","keys":[{"name":"repoId","type":"string"},{"name":"displayName","type":"string"}]}.
Json command_table_json(std::span<const CommandRow> table) {
  // Made an array explicitly, so that an empty table gives [] where a default Json would give
  // null.
  Json out = Json::array();
  for (const auto& row : table) {
    // The same holds for a row without keys: gh_accounts is listed with "keys":[].
    Json keys = Json::array();
    for (const auto& key : row.keys)
      keys.push_back({{"name", std::string(key.name)}, {"type", std::string(arg_type_name(key.type))}});
    // A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
    // keeps its members in the order written. `keys` is moved from here, which is fine because
    // each row starts a new one.
    out.push_back({{"name", std::string(row.name)},
                   {"runsAs", row.runs_as == RunsAs::immediate ? "immediate" : "task"},
                   {"keys", std::move(keys)}});
  }
  return out;
}

}  // namespace bw
