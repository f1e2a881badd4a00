/*
 * Turns a command name and a JSON body into an encoded reply. An immediate command is answered on
 * the calling thread before dispatch returns; a task command's handler runs on a pool worker, and
 * the sink is called from there. When dispatch returns false the sink has not been called and will
 * not be, so the caller has to answer, for which command_not_found supplies the text.
 */
#include "core/dispatch.hpp"

#include <array>

#include <fmt/format.h>

#include "core/shell_paths.hpp"

namespace bw {

namespace {

constexpr RunsAs T = RunsAs::task;
constexpr RunsAs I = RunsAs::immediate;

// The wire names of every command. A task row's handler stays nullptr until
// its subsystem is built; such a name answers "Command NAME not found".
const std::array<CommandRow, 78> kCommands{{
    {"add_repo", T, nullptr},
    {"clone_repo", T, nullptr},
    {"init_repo", T, nullptr},
    {"open_repo_window", I, nullptr},
    {"reveal_path", I, nullptr},
    {"open_path", I, nullptr},
    {"get_status", T, nullptr},
    {"get_diff", T, nullptr},
    {"get_file_versions", T, nullptr},
    {"compare_refs", T, nullptr},
    {"list_tree", T, nullptr},
    {"get_file_content", T, nullptr},
    {"write_file", T, nullptr},
    {"create_file", T, nullptr},
    {"create_dir", T, nullptr},
    {"rename_path", T, nullptr},
    {"delete_path", T, nullptr},
    {"duplicate_path", T, nullptr},
    {"restore_path", T, nullptr},
    {"apply_patch", T, nullptr},
    {"grep_repo", T, nullptr},
    {"stage_path", T, nullptr},
    {"unstage_path", T, nullptr},
    {"discard_path", T, nullptr},
    {"discard_all", T, nullptr},
    {"commit", T, nullptr},
    {"head_is_pushed", T, nullptr},
    {"list_branches", T, nullptr},
    {"switch_branch", T, nullptr},
    {"create_branch", T, nullptr},
    {"ahead_behind", T, nullptr},
    {"fetch", T, nullptr},
    {"pull", T, nullptr},
    {"operation_state", T, nullptr},
    {"continue_operation", T, nullptr},
    {"abort_operation", T, nullptr},
    {"skip_operation", T, nullptr},
    {"push", T, nullptr},
    {"push_branch", T, nullptr},
    {"update_branch", T, nullptr},
    {"set_upstream", T, nullptr},
    {"get_log", T, nullptr},
    {"file_log", T, nullptr},
    {"unpushed_commits", T, nullptr},
    {"commit_files", T, nullptr},
    {"commit_file_diff", T, nullptr},
    {"list_stashes", T, nullptr},
    {"stash_push", T, nullptr},
    {"stash_apply", T, nullptr},
    {"stash_pop", T, nullptr},
    {"stash_drop", T, nullptr},
    {"list_tags", T, nullptr},
    {"create_tag", T, nullptr},
    {"checkout_tag", T, nullptr},
    {"delete_tag", T, nullptr},
    {"checkout_commit", T, nullptr},
    {"create_branch_at", T, nullptr},
    {"cherry_pick", T, nullptr},
    {"revert_commit", T, nullptr},
    {"reset_to", T, nullptr},
    {"merge_branch", T, nullptr},
    {"rebase_onto", T, nullptr},
    {"switch_force", T, nullptr},
    {"drop_commit", T, nullptr},
    {"rename_branch", T, nullptr},
    {"delete_branch", T, nullptr},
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

EncodedReply failure_text(std::string_view text) {
  return encode_reply(Reply::failure(Json(std::string(text))));
}

// Translates a window hook's result: no text means success with a JSON null, and a text becomes
// the failure.
EncodedReply answer(const std::optional<std::string>& failure) {
  if (failure) return failure_text(*failure);
  return {true, "null"};
}

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

// The pointer leads into the static table, so it stays valid for the whole run and the caller must
// not free it.
const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

EncodedReply encode_reply(const Reply& reply) {
  try {
    // A strict dump throws when a string is not valid UTF-8. The whole reply then turns into a
    // failure, even if the handler had succeeded.
    return {reply.ok, reply.value.dump()};
  } catch (const Json::exception& error) {
    // The replace mode swaps invalid bytes for the replacement character, so this second dump
    // cannot fail for the same reason as the first.
    return {false, Json(std::string(error.what())).dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
}

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

EncodedReply Dispatcher::run_immediate(std::string_view name, const Json& body) {
  CommandArgs args(name, body);
  // Used when the window hook for a command is empty, as it may be where no window exists.
  auto unavailable = [&] {
    return failure_text(fmt::format("Command {} needs a window and is not available here", name));
  };
  if (name == "open_repo_window") {
    auto repo_id = args.text("repoId");
    if (!repo_id) return failure_text(repo_id.error());
    auto display_name = args.text("displayName");
    if (!display_name) return failure_text(display_name.error());
    // The order decides which failure is reported: first missing or wrong arguments, then a
    // missing hook, then a malformed id.
    if (!shell_.open_repo_window) return unavailable();
    if (auto bad = check_repo_id(*repo_id)) return failure_text(*bad);
    return answer(shell_.open_repo_window(*repo_id, *display_name));
  }
  // Both remaining immediate commands take one "path", so it is read once for the two.
  auto path = args.text("path");
  if (!path) return failure_text(path.error());
  if (name == "reveal_path") {
    if (!shell_.reveal_path) return unavailable();
    if (auto bad = check_reveal_path(*path)) return failure_text(*bad);
    return answer(shell_.reveal_path(*path));
  }
  // No name test guards this last case, because open_path is the only immediate row left. A new
  // immediate row needs its own branch above, or it would be handled as open_path.
  if (!shell_.open_path) return unavailable();
  if (auto bad = check_open_path(*path)) return failure_text(*bad);
  return answer(shell_.open_path(*path));
}

bool Dispatcher::dispatch(std::string_view name, Json body, ReplySink sink) {
  const CommandRow* row = find_command(name);
  if (!row) return false;
  if (row->runs_as == RunsAs::immediate) {
    sink(run_immediate(row->name, body));
    return true;
  }
  if (!row->handler) return false;
  // The row's name is captured instead of the caller's view, which may be gone when a worker gets
  // to the job. Body and sink are moved in for the same reason: dispatch returns before the
  // handler has run.
  pool_.submit([handler = row->handler, command = row->name, body = std::move(body),
                sink = std::move(sink)] {
    Reply reply;
    try {
      reply = handler(CommandArgs(command, body));
    } catch (const std::exception& error) {
      // A handler never throws by design; should one, the call still gets an answer.
      reply = Reply::failure(GitError::parse(error.what()));
    }
    // This runs on the worker thread, so a sink that touches GTK has to pass the reply to the main
    // thread first.
    sink(encode_reply(reply));
  });
  return true;
}

}  // namespace bw
