#include "core/commands/dispatch.hpp"

#include <fmt/format.h>

#include "core/commands/shell_paths.hpp"

namespace bw {

namespace {

EncodedReply failure_text(std::string_view text) { return encode_reply(Reply::failure(Json(std::string(text)))); }

EncodedReply answer(const std::optional<std::string>& failure) {
  if (failure) return failure_text(*failure);
  return {true, "null"};
}

}  // namespace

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
  auto work = std::make_shared<TaskWork>(TaskWork{row->handler, row->name, std::move(body), std::move(sink)});
  if (row->lock_key.empty()) {
    pool_.submit([work] { work->run(RepoHold()); });
    return true;
  }
  // The key is worked out on a worker (it asks the file system); a command
  // that finds its repository's lock taken waits in the lock's queue, not on
  // a worker, so the reads keep every worker.
  pool_.submit([work, key = row->lock_key, submit = pool_.submitter()] {
    auto folder = CommandArgs(work->command, work->body).text(key);
    // A missing folder fails in the handler before anything changes.
    if (!folder) return work->run(RepoHold());
    auto hold = hold_or_queue(repo_lock_key(*folder), [work, submit](RepoHold granted) {
      auto held = std::make_shared<RepoHold>(std::move(granted));
      submit([work, held] { work->run(std::move(*held)); });
    });
    if (hold) work->run(std::move(*hold));
  });
  return true;
}

void Dispatcher::TaskWork::run(RepoHold hold) {
  Reply reply;
  {
    RepoWork scope(std::move(hold));
    try {
      reply = handler(CommandArgs(command, body));
    } catch (const std::exception& error) {
      // A handler never throws by design; should one, the call still gets an answer.
      reply = Reply::failure(GitError::parse(error.what()));
    }
  }
  // The lock is free before the answer leaves: a command the page sends on
  // seeing it does not wait for this one.
  sink(encode_reply(std::move(reply)));
}

}  // namespace bw
