// The command table: one row per command, holding its wire name, how it runs,
// its handler and the argument keys the handler reads. The dispatcher, the
// headless tool's --commands and the page's checked-in table all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/commands/command.hpp"

namespace bw {

enum class RunsAs : std::uint8_t { task, immediate };

// The readers of CommandArgs, by the type of value each takes.
enum class ArgType : std::uint8_t { text, optional_text, boolean, u32, i64, optional_u32 };

struct ArgKey {
  std::string_view name;
  ArgType type = ArgType::text;
};

// The keys of one command, in the order its handler reads them.
class ArgKeys {
 public:
  constexpr ArgKeys() = default;
  constexpr ArgKeys(std::initializer_list<ArgKey> keys) {
    for (const ArgKey& key : keys) {
      if (count_ == keys_.size()) throw "a command reads more keys than ArgKeys holds";
      keys_[count_++] = key;
    }
  }

  constexpr const ArgKey* begin() const { return keys_.data(); }
  constexpr const ArgKey* end() const { return keys_.data() + count_; }
  constexpr std::size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }

 private:
  std::array<ArgKey, 8> keys_{};
  std::size_t count_ = 0;
};

// The lock a command runs under (core/git/repo_lock.hpp), taken by the
// dispatcher before the command starts and held until it ends; a changing
// git run inside re-enters it. Arguments are read and refused before it.
enum class LockKind : std::uint8_t {
  none,            // reads: never wait (a changing run inside still takes its repository's lock)
  work_tree,       // writes the work tree, the index, HEAD or refs: its repository's lock
  remote,          // talks to a remote and writes refs: its repository's remote lane, not the work-tree lock
  new_repository,  // makes a repository: the lock of the new folder, not of one around it
};

// The folder a command's lock is for, from its (already checked) arguments.
using LockFolder = std::string (*)(const CommandArgs& args);

struct CommandRow {
  std::string_view name;
  RunsAs runs_as = RunsAs::task;
  Handler handler = nullptr;  // task commands only
  ArgKeys keys = {};
  LockKind lock = LockKind::none;
  // The text key naming the lock's folder, or a function working it out.
  std::string_view lock_key = {};
  LockFolder lock_folder = nullptr;
};

namespace row_detail {

constexpr CommandRow locked(CommandRow row, LockKind lock, std::string_view key) {
  bool found = false;
  for (const ArgKey& arg : row.keys) found = found || (arg.name == key && arg.type == ArgType::text);
  if (!found || row.runs_as != RunsAs::task) throw "a locked row names the text key of its folder";
  row.lock = lock;
  row.lock_key = key;
  return row;
}

}  // namespace row_detail

// A task row that writes the work tree, the index or the refs of the
// repository its text key `key` names: one such command of a repository
// runs at a time, in the order sent, and a save waits for it.
constexpr CommandRow changing(CommandRow row, std::string_view key = "repoPath") {
  return row_detail::locked(row, LockKind::work_tree, key);
}

// A task row that only talks to a remote and writes refs (fetch, push): it
// waits only for another such command of the repository, and nothing local
// waits for it; git's own lock files decide between it and local work.
constexpr CommandRow network(CommandRow row, std::string_view key = "repoPath") {
  return row_detail::locked(row, LockKind::remote, key);
}

// A task row that makes a repository in the folder its text key names, or
// in the folder `folder` works out from the arguments.
constexpr CommandRow making_repository(CommandRow row, std::string_view key) {
  return row_detail::locked(row, LockKind::new_repository, key);
}
constexpr CommandRow making_repository(CommandRow row, LockFolder folder) {
  if (row.runs_as != RunsAs::task) throw "only a task row makes a repository";
  row.lock = LockKind::new_repository;
  row.lock_folder = folder;
  return row;
}

// Every command, in the table's order.
std::span<const CommandRow> command_table();
// The row of exactly this name (byte for byte), or nullptr.
const CommandRow* find_command(std::string_view name);

// "string", "string?", "boolean", "u32" or "i64", as the page's table names them.
std::string_view arg_type_name(ArgType type);

// [{"name","runsAs","keys":[{"name","type"}]}] for every row of
// `table`, in its order.
Json command_table_json(std::span<const CommandRow> table = command_table());

}  // namespace bw
