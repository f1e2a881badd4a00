// The argument keys each command reads, in the order its handler reads them.
// The page's `api` must send exactly these; the contract test compares the
// two, and check_command_keys() proves the list against the handlers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command.hpp"
#include "core/commands/dispatch.hpp"

namespace bw {

enum class ArgType : std::uint8_t { text, optional_text, boolean, u32, i64 };

struct ArgKey {
  std::string name;
  ArgType type = ArgType::text;
};

// The keys of `command`; empty for a command that reads none or is not built.
std::vector<ArgKey> command_keys(std::string_view command);

// [{"name","runsAs","built","keys":[{"name","type"}]}] for every row of the
// command table, in its order.
Json command_table_json();

// Calls each built task handler with the keys before the k-th given and the
// k-th of a wrong type, and expects the failure to name the k-th key. No call
// ever has all its keys, so no handler reaches its work (and git is kept off
// PATH meanwhile, should a wrong list let one through). Returns one line per
// disagreement; empty when the list matches the handlers of `table`.
std::vector<std::string> check_command_keys(std::span<const CommandRow> table = command_table());

}  // namespace bw
