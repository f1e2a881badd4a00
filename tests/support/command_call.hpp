// Runs a task command's row on this thread, as a dispatcher worker does.
#pragma once

#include "core/commands/command_table.hpp"

namespace bw {

inline Reply call_command(const CommandArgs& args) {
  const CommandRow* row = find_command(args.command());
  if (row == nullptr || row->handler == nullptr) return Reply::failure(Json("no task command of that name"));
  return row->handler(args);
}

}  // namespace bw
