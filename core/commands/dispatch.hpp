// The core's one command handler: matches a command name against the command
// table, reads the arguments and answers through a sink. No GTK here: the
// headless tool and the tests use exactly what the program uses.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/commands/command.hpp"
#include "core/commands/command_table.hpp"
#include "core/commands/tasks.hpp"
#include "core/git/repo_lock.hpp"

namespace bw {

// An answer as the bridge carries it: success flag and the JSON text.
struct EncodedReply {
  bool ok = true;
  std::string json;
};

// Encodes the value (a reply that carries its JSON text is sent as it
// stands); a value that cannot be encoded (invalid UTF-8 in a text) becomes
// a failure carrying the encoder's error text.
EncodedReply encode_reply(const Reply& reply);
// The same, taking over an already written reply text without copying it.
EncodedReply encode_reply(Reply&& reply);

// "Command NAME not found": the shell's answer to a name that is none of the commands.
std::string command_not_found(std::string_view name);

// The three immediate commands, started on the caller's (event-loop) thread.
// Each answers nothing on success or a failure text; revealing and opening
// answer through `done` once the desktop has said whether the launch worked.
// The headless tool leaves them empty, and an empty operation refuses the call.
using LaunchDone = std::function<void(std::optional<std::string> failure)>;
struct ShellOperations {
  std::function<std::optional<std::string>(const std::string& repo_id, const std::string& display_name)>
      open_repo_window;
  std::function<void(const std::string& path, LaunchDone done)> reveal_path;
  std::function<void(const std::string& path, LaunchDone done)> open_path;
};

// Called exactly once per accepted call: inline for immediate commands, on a
// pool worker for task commands.
using ReplySink = std::function<void(EncodedReply)>;

class Dispatcher {
 public:
  // `table` is the command table; tests pass one of their own.
  Dispatcher(TaskPool& pool, ShellOperations shell, std::span<const CommandRow> table = command_table())
      : pool_(pool), shell_(std::move(shell)), table_(table), arrivals_(pool) {}

  // Returns false (and answers nothing) when the name is none of the
  // commands; the caller then answers command_not_found. Task commands run
  // on the pool. A row with a lock (its `lock`) has its arguments read and
  // refused first, then waits for the lock off the workers, and starts in
  // the order it was sent among the commands waiting for that lock.
  bool dispatch_command(std::string_view name, Json body, ReplySink sink);

 private:
  // One task call, from its start on a worker to its answer.
  struct TaskWork {
    Handler handler;
    std::string_view command;
    Json body;
    ReplySink sink;
    void run(RepoHold hold, bool declared);
  };

  void run_immediate(std::string_view name, const Json& body, ReplySink sink);

  TaskPool& pool_;
  ShellOperations shell_;
  std::span<const CommandRow> table_;
  // Where locked commands take their place in their lock's queue, one at a
  // time in the order they came: their arguments are read and the key
  // worked out (a few file-system calls) off the event loop's thread.
  SerialQueue arrivals_;
};

}  // namespace bw
