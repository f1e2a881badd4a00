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
  const bool reveal = name == "reveal_path";
  // Only the shell's own operations run here: a row of another name does nothing.
  if (!reveal && name != "open_path")
    return sink(failure_text(fmt::format("Command {} is not one of the shell's own commands", name)));
  auto path = args.text("path");
  if (!path) return sink(failure_text(path.error()));
  const auto& launch = reveal ? shell_.reveal_path : shell_.open_path;
  if (!launch) return sink(unavailable());
  if (auto bad = reveal ? check_reveal_path(*path) : check_open_path(*path)) return sink(failure_text(*bad));
  launch(*path, [sink = std::move(sink)](std::optional<std::string> failure) { sink(answer(failure)); });
}

namespace {

// The first argument of `row` that its reader refuses, in the row's order,
// with the reader's text: what the handler would answer, known before the
// command waits for anything.
std::optional<std::string> refused_argument(const CommandRow& row, const CommandArgs& args) {
  for (const ArgKey& key : row.keys) {
    std::optional<std::string> failure;
    auto take = [&](auto read) {
      if (!read) failure = std::move(read.error());
    };
    const Json* value = args.value(key.name);
    switch (key.type) {
      case ArgType::text:
        // The common case without a copy of the text.
        if (value == nullptr || !value->is_string()) take(args.text(key.name));
        break;
      case ArgType::optional_text:
        take(args.optional_text(key.name));
        break;
      case ArgType::boolean:
        take(args.boolean(key.name));
        break;
      case ArgType::u32:
        take(args.u32(key.name));
        break;
      case ArgType::optional_u32:
        if (value != nullptr && !value->is_null()) take(args.u32(key.name));
        break;
      case ArgType::i64:
        take(args.i64(key.name));
        break;
    }
    if (failure) return failure;
  }
  return std::nullopt;
}

std::string lock_key_of(const CommandRow& row, const CommandArgs& args) {
  std::string folder = row.lock_folder ? row.lock_folder(args) : args.text(row.lock_key).value_or(std::string());
  switch (row.lock) {
    case LockKind::work_tree:
      return repo_lock_key(folder);
    case LockKind::remote:
      return remote_lock_key(folder);
    case LockKind::new_repository:
      return new_repository_lock_key(folder);
    case LockKind::none:
      break;
  }
  return {};
}

}  // namespace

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
  if (row->lock == LockKind::none) {
    pool_.submit([work] { work->run(RepoHold(), false); });
    return true;
  }
  // In the order sent: the arguments, then the key, then a place in the
  // lock's queue. A command that finds its lock taken waits in that queue,
  // not on a worker, so the reads keep every worker.
  arrivals_.submit([work, row, submit = pool_.submitter()] {
    CommandArgs args(work->command, work->body);
    if (auto refused = refused_argument(*row, args)) return work->sink(encode_reply(Reply::failure(Json(*refused))));
    auto start = [work, submit](RepoHold granted) {
      auto held = std::make_shared<RepoHold>(std::move(granted));
      submit([work, held] { work->run(std::move(*held), true); });
    };
    if (auto hold = hold_or_queue(lock_key_of(*row, args), start)) start(std::move(*hold));
  });
  return true;
}

void Dispatcher::TaskWork::run(RepoHold hold, bool declared) {
  Reply reply;
  {
    RepoWork scope(std::move(hold), declared);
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
