// The command table: one row per command, holding its wire name, how it runs,
// its handler and the argument keys the handler reads. The dispatcher, the
// headless tool's --commands and the page's checked-in table all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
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

struct CommandRow {
  std::string_view name;
  RunsAs runs_as = RunsAs::task;
  Handler handler = nullptr;  // task commands only
  ArgKeys keys = {};
  // A command that changes a repository names the key of its folder: the
  // whole command runs under that repository's lock (core/git/repo_lock.hpp).
  std::string_view lock_key = {};
};

// Marks a task row as changing the repository that its text key `key` names.
constexpr CommandRow changing(CommandRow row, std::string_view key = "repoPath") {
  bool found = false;
  for (const ArgKey& arg : row.keys) found = found || (arg.name == key && arg.type == ArgType::text);
  if (!found || row.runs_as != RunsAs::task) throw "a changing row names the text key of its repository";
  row.lock_key = key;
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
