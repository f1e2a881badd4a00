// Whether a repository's HEAD names a commit yet.
#pragma once

#include <string>

#include "core/git/error.hpp"

namespace bw {

// True when HEAD names a commit, false on an unborn branch (a new
// repository). Fails when git cannot run or says why it cannot tell (not a
// repository, ...).
GitResult<bool> head_exists(const std::string& repo_path);

}  // namespace bw
