// The three immediate commands: repository windows, and revealing and
// opening paths through the desktop (never through a shell command line).
#pragma once

#include "core/commands/dispatch.hpp"

namespace bw {

ShellOperations shell_operations();

}  // namespace bw
