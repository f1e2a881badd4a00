#include "core/commands/command_table.hpp"

#include <string>

#include "core/commands/handlers.hpp"

namespace bw {

namespace {

constexpr RunsAs T = RunsAs::task;
constexpr RunsAs I = RunsAs::immediate;

constexpr ArgKey text(std::string_view name) { return {name, ArgType::text}; }
constexpr ArgKey optional_text(std::string_view name) { return {name, ArgType::optional_text}; }
constexpr ArgKey boolean(std::string_view name) { return {name, ArgType::boolean}; }
constexpr ArgKey u32(std::string_view name) { return {name, ArgType::u32}; }
constexpr ArgKey i64(std::string_view name) { return {name, ArgType::i64}; }

// Every command by its wire name. A task row's handler stays nullptr until its
// subsystem is built; such a name answers "Command NAME not found". The keys
// are those the handler reads, in its order (the immediate commands' are read
// by the dispatcher itself).
constexpr CommandRow kCommands[] = {
    {"add_repo", T, handle_add_repo, {text("path")}},
    {"clone_repo", T, handle_clone_repo, {text("url"), text("destParent")}},
    {"init_repo", T, handle_init_repo, {text("path")}},
    {"open_repo_window", I, nullptr, {text("repoId"), text("displayName")}},
    {"reveal_path", I, nullptr, {text("path")}},
    {"open_path", I, nullptr, {text("path")}},
    {"get_status", T, handle_get_status, {text("repoPath")}},
    {"get_diff", T, handle_get_diff, {text("repoPath"), text("path"), boolean("staged")}},
    {"get_file_versions", T, handle_get_file_versions, {text("repoPath"), text("path"), text("mode")}},
    {"compare_refs", T, handle_compare_refs, {text("repoPath"), text("base"), text("target")}},
    {"list_tree", T, handle_list_tree, {text("repoPath")}},
    {"get_file_content", T, handle_get_file_content, {text("repoPath"), text("path")}},
    {"write_file", T, handle_write_file, {text("repoPath"), text("path"), text("content")}},
    {"create_file", T, handle_create_file, {text("repoPath"), text("path")}},
    {"create_dir", T, handle_create_dir, {text("repoPath"), text("path")}},
    {"rename_path", T, handle_rename_path, {text("repoPath"), text("from"), text("to")}},
    {"delete_path", T, handle_delete_path, {text("repoPath"), text("path")}},
    {"duplicate_path", T, handle_duplicate_path, {text("repoPath"), text("path")}},
    {"restore_path", T, handle_restore_path, {text("repoPath"), text("path")}},
    {"apply_patch", T, handle_apply_patch, {text("repoPath"), text("patch"), boolean("cached"), boolean("reverse")}},
    {"grep_repo",
     T,
     handle_grep_repo,
     {text("repoPath"), text("query"), boolean("caseSensitive"), boolean("regex"), boolean("wholeWord"),
      text("searchKey"), u32("searchSerial")}},
    {"stage_path", T, handle_stage_path, {text("repoPath"), text("path"), boolean("force")}},
    {"unstage_path", T, handle_unstage_path, {text("repoPath"), text("path")}},
    {"discard_path", T, handle_discard_path, {text("repoPath"), text("path"), boolean("untracked")}},
    {"discard_all", T, handle_discard_all, {text("repoPath")}},
    {"commit", T, handle_commit, {text("repoPath"), text("message"), boolean("amend")}},
    {"head_is_pushed", T, handle_head_is_pushed, {text("repoPath")}},
    {"list_branches", T, handle_list_branches, {text("repoPath")}},
    {"switch_branch", T, handle_switch_branch, {text("repoPath"), text("name")}},
    {"create_branch", T, handle_create_branch, {text("repoPath"), text("name")}},
    {"ahead_behind", T, handle_ahead_behind, {text("repoPath")}},
    {"fetch", T, handle_fetch, {text("repoPath")}},
    {"pull", T, handle_pull, {text("repoPath"), text("mode"), boolean("autostash")}},
    {"operation_state", T, handle_operation_state, {text("repoPath")}},
    {"continue_operation", T, handle_continue_operation, {text("repoPath"), text("kind")}},
    {"abort_operation", T, handle_abort_operation, {text("repoPath"), text("kind")}},
    {"skip_operation", T, handle_skip_operation, {text("repoPath"), text("kind")}},
    {"push",
     T,
     handle_push,
     {text("repoPath"), boolean("setUpstream"), optional_text("remote"), optional_text("branch")}},
    {"push_branch", T, handle_push_branch, {text("repoPath"), text("remote"), text("branch")}},
    {"update_branch", T, handle_update_branch, {text("repoPath"), text("remote"), text("branch")}},
    {"set_upstream", T, handle_set_upstream, {text("repoPath"), text("branch"), text("upstream")}},
    {"get_log", T, handle_get_log, {text("repoPath"), u32("limit"), boolean("allBranches")}},
    {"file_log", T, handle_file_log, {text("repoPath"), text("path"), u32("limit")}},
    {"unpushed_commits", T, handle_unpushed_commits, {text("repoPath")}},
    {"commit_files", T, handle_commit_files, {text("repoPath"), text("hash")}},
    {"commit_file_diff", T, handle_commit_file_diff, {text("repoPath"), text("hash"), text("path")}},
    {"list_stashes", T, handle_list_stashes, {text("repoPath")}},
    {"stash_push", T, handle_stash_push, {text("repoPath"), optional_text("message")}},
    {"stash_apply", T, handle_stash_apply, {text("repoPath"), text("id")}},
    {"stash_pop", T, handle_stash_pop, {text("repoPath"), text("id")}},
    {"stash_drop", T, handle_stash_drop, {text("repoPath"), text("id")}},
    {"list_tags", T, handle_list_tags, {text("repoPath")}},
    {"create_tag", T, handle_create_tag, {text("repoPath"), text("name"), optional_text("at")}},
    {"checkout_tag", T, handle_checkout_tag, {text("repoPath"), text("name")}},
    {"delete_tag", T, handle_delete_tag, {text("repoPath"), text("name")}},
    {"checkout_commit", T, handle_checkout_commit, {text("repoPath"), text("hash")}},
    {"create_branch_at", T, handle_create_branch_at, {text("repoPath"), text("name"), text("start")}},
    {"cherry_pick", T, handle_cherry_pick, {text("repoPath"), text("hash")}},
    {"revert_commit", T, handle_revert_commit, {text("repoPath"), text("hash")}},
    {"reset_to", T, handle_reset_to, {text("repoPath"), text("hash"), text("mode")}},
    {"merge_branch", T, handle_merge_branch, {text("repoPath"), text("name")}},
    {"rebase_onto", T, handle_rebase_onto, {text("repoPath"), text("onto")}},
    {"switch_force", T, handle_switch_force, {text("repoPath"), text("name")}},
    {"drop_commit", T, handle_drop_commit, {text("repoPath"), text("hash")}},
    {"rename_branch", T, handle_rename_branch, {text("repoPath"), text("old"), text("new")}},
    {"delete_branch", T, handle_delete_branch, {text("repoPath"), text("name"), boolean("force")}},
    {"pr_list", T, handle_pr_list, {text("repoPath")}},
    {"pr_view", T, handle_pr_view, {text("repoPath"), i64("number")}},
    {"pr_files", T, handle_pr_files, {text("repoPath"), i64("number")}},
    {"pr_create", T, handle_pr_create, {text("repoPath"), text("title"), text("body"), text("base")}},
    {"pr_review", T, handle_pr_review, {text("repoPath"), i64("number"), text("action"), text("body")}},
    {"pr_comment", T, handle_pr_comment, {text("repoPath"), i64("number"), text("body")}},
    {"pr_merge", T, handle_pr_merge, {text("repoPath"), i64("number"), text("method"), text("headOid")}},
    {"pr_add_reviewer", T, handle_pr_add_reviewer, {text("repoPath"), i64("number"), text("reviewer")}},
    {"pr_remove_reviewer", T, handle_pr_remove_reviewer, {text("repoPath"), i64("number"), text("reviewer")}},
    {"repo_provider", T, handle_repo_provider, {text("repoPath")}},
    {"gh_accounts", T, handle_gh_accounts},
    {"gh_switch", T, handle_gh_switch, {text("user")}},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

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
  }
  return "string";
}

Json command_table_json(std::span<const CommandRow> table) {
  Json out = Json::array();
  for (const auto& row : table) {
    Json keys = Json::array();
    for (const auto& key : row.keys)
      keys.push_back({{"name", std::string(key.name)}, {"type", std::string(arg_type_name(key.type))}});
    out.push_back({{"name", std::string(row.name)},
                   {"runsAs", row.runs_as == RunsAs::immediate ? "immediate" : "task"},
                   {"built", is_built(row)},
                   {"keys", std::move(keys)}});
  }
  return out;
}

}  // namespace bw
