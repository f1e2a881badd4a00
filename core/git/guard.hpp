// Refusals shared by every command that places a caller's value among git's
// arguments.
#pragma once

#include <string_view>

#include "core/git/error.hpp"

namespace bw {

// A ref, tag, remote, hash, stash id or start point that begins with "-"
// would be read by git as an option: refuse it before git runs. `what` names
// the value for the message ("branch name", "commit hash", ...).
GitResult<void> refuse_option_like(std::string_view value, std::string_view what);

// A name `git check-ref-format --branch` would reject ("*", "a..b", "a:b",
// "@{-1}", "HEAD", "-x", ...): refused before it can reach a refspec, where
// "*" is a pattern and ":" a separator. Checked here, without a git run.
GitResult<void> refuse_bad_branch_name(std::string_view name, std::string_view what = "branch name");

}  // namespace bw
