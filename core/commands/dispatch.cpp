#include "core/commands/dispatch.hpp"

#include <array>

#include <fmt/format.h>

#include "core/commands/handlers.hpp"
#include "core/commands/shell_paths.hpp"

namespace bw {

namespace {

constexpr RunsAs T = RunsAs::task;
constexpr RunsAs I = RunsAs::immediate;

// The wire names of every command. A task row's handler stays nullptr until
// its subsystem is built; such a name answers "Command NAME not found".
const std::array<CommandRow, 78> kCommands{{
    {"add_repo", T, handle_add_repo},
    {"clone_repo", T, handle_clone_repo},
    {"init_repo", T, handle_init_repo},
    {"open_repo_window", I, nullptr},
    {"reveal_path", I, nullptr},
    {"open_path", I, nullptr},
    {"get_status", T, handle_get_status},
    {"get_diff", T, handle_get_diff},
    {"get_file_versions", T, handle_get_file_versions},
    {"compare_refs", T, handle_compare_refs},
    {"list_tree", T, handle_list_tree},
    {"get_file_content", T, handle_get_file_content},
    {"write_file", T, handle_write_file},
    {"create_file", T, handle_create_file},
    {"create_dir", T, handle_create_dir},
    {"rename_path", T, handle_rename_path},
    {"delete_path", T, handle_delete_path},
    {"duplicate_path", T, handle_duplicate_path},
    {"restore_path", T, handle_restore_path},
    {"apply_patch", T, handle_apply_patch},
    {"grep_repo", T, nullptr},
    {"stage_path", T, handle_stage_path},
    {"unstage_path", T, handle_unstage_path},
    {"discard_path", T, handle_discard_path},
    {"discard_all", T, handle_discard_all},
    {"commit", T, handle_commit},
    {"head_is_pushed", T, handle_head_is_pushed},
    {"list_branches", T, handle_list_branches},
    {"switch_branch", T, handle_switch_branch},
    {"create_branch", T, handle_create_branch},
    {"ahead_behind", T, handle_ahead_behind},
    {"fetch", T, handle_fetch},
    {"pull", T, handle_pull},
    {"operation_state", T, handle_operation_state},
    {"continue_operation", T, handle_continue_operation},
    {"abort_operation", T, handle_abort_operation},
    {"skip_operation", T, handle_skip_operation},
    {"push", T, handle_push},
    {"push_branch", T, handle_push_branch},
    {"update_branch", T, handle_update_branch},
    {"set_upstream", T, handle_set_upstream},
    {"get_log", T, handle_get_log},
    {"file_log", T, handle_file_log},
    {"unpushed_commits", T, handle_unpushed_commits},
    {"commit_files", T, handle_commit_files},
    {"commit_file_diff", T, handle_commit_file_diff},
    {"list_stashes", T, handle_list_stashes},
    {"stash_push", T, handle_stash_push},
    {"stash_apply", T, handle_stash_apply},
    {"stash_pop", T, handle_stash_pop},
    {"stash_drop", T, handle_stash_drop},
    {"list_tags", T, handle_list_tags},
    {"create_tag", T, handle_create_tag},
    {"checkout_tag", T, handle_checkout_tag},
    {"delete_tag", T, handle_delete_tag},
    {"checkout_commit", T, handle_checkout_commit},
    {"create_branch_at", T, handle_create_branch_at},
    {"cherry_pick", T, handle_cherry_pick},
    {"revert_commit", T, handle_revert_commit},
    {"reset_to", T, handle_reset_to},
    {"merge_branch", T, handle_merge_branch},
    {"rebase_onto", T, handle_rebase_onto},
    {"switch_force", T, handle_switch_force},
    {"drop_commit", T, handle_drop_commit},
    {"rename_branch", T, handle_rename_branch},
    {"delete_branch", T, handle_delete_branch},
    {"pr_list", T, nullptr},
    {"pr_view", T, nullptr},
    {"pr_files", T, nullptr},
    {"pr_create", T, nullptr},
    {"pr_review", T, nullptr},
    {"pr_comment", T, nullptr},
    {"pr_merge", T, nullptr},
    {"pr_add_reviewer", T, nullptr},
    {"pr_remove_reviewer", T, nullptr},
    {"repo_provider", T, nullptr},
    {"gh_accounts", T, nullptr},
    {"gh_switch", T, nullptr},
}};

EncodedReply failure_text(std::string_view text) { return encode_reply(Reply::failure(Json(std::string(text)))); }

EncodedReply answer(const std::optional<std::string>& failure) {
  if (failure) return failure_text(*failure);
  return {true, "null"};
}

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

EncodedReply encode_reply(const Reply& reply) {
  if (reply.encoded) return {reply.ok, *reply.encoded};
  try {
    return {reply.ok, reply.value.dump()};
  } catch (const Json::exception& error) {
    return {false, Json(std::string(error.what())).dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
}

EncodedReply encode_reply(Reply&& reply) {
  if (reply.encoded) return {reply.ok, std::move(*reply.encoded)};
  return encode_reply(static_cast<const Reply&>(reply));
}

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

void Dispatcher::run_immediate(std::string_view name, const Json& body, ReplySink sink) {
  CommandArgs args(name, body);
  auto unavailable = [&] {
    return failure_text(fmt::format("Command {} needs a window and is not available here", name));
  };
  if (name == "open_repo_window") {
    auto repo_id = args.text("repoId");
    if (!repo_id) return sink(failure_text(repo_id.error()));
    auto display_name = args.text("displayName");
    if (!display_name) return sink(failure_text(display_name.error()));
    if (!shell_.open_repo_window) return sink(unavailable());
    if (auto bad = check_repo_id(*repo_id)) return sink(failure_text(*bad));
    return sink(answer(shell_.open_repo_window(*repo_id, *display_name)));
  }
  auto path = args.text("path");
  if (!path) return sink(failure_text(path.error()));
  bool reveal = name == "reveal_path";
  const auto& launch = reveal ? shell_.reveal_path : shell_.open_path;
  if (!launch) return sink(unavailable());
  if (auto bad = reveal ? check_reveal_path(*path) : check_open_path(*path)) return sink(failure_text(*bad));
  launch(*path, [sink = std::move(sink)](std::optional<std::string> failure) { sink(answer(failure)); });
}

bool Dispatcher::dispatch_command(std::string_view name, Json body, ReplySink sink) {
  const CommandRow* row = nullptr;
  for (const auto& candidate : table_)
    if (candidate.name == name) row = &candidate;
  if (!row) return false;
  if (row->runs_as == RunsAs::immediate) {
    run_immediate(row->name, body, std::move(sink));
    return true;
  }
  if (!row->handler) return false;
  pool_.submit([handler = row->handler, command = row->name, body = std::move(body), sink = std::move(sink)] {
    Reply reply;
    try {
      reply = handler(CommandArgs(command, body));
    } catch (const std::exception& error) {
      // A handler never throws by design; should one, the call still gets an answer.
      reply = Reply::failure(GitError::parse(error.what()));
    }
    sink(encode_reply(std::move(reply)));
  });
  return true;
}

}  // namespace bw
