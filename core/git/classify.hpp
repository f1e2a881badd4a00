// Turns a failed git run into the GitError that names its cause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

GitError classify_git_failure(std::string_view stdout_text, std::string_view stderr_text, std::int32_t code);

// Trimmed stderr when it holds anything, else trimmed stdout.
std::string failure_detail(std::string_view stdout_text, std::string_view stderr_text);

}  // namespace bw
