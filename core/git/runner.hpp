// Every git run of the core goes through these three shapes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/git/error.hpp"

namespace bw {

struct GitOutput {
  std::string stdout_text;  // decoded UTF-8, invalid sequences as U+FFFD
  std::string stderr_text;
  std::int32_t code = 0;
};

inline constexpr std::chrono::seconds kReadOnlyLimit{120};
inline constexpr std::chrono::seconds kChangingLimit{1200};

// The search path given to child processes instead of the inherited one;
// computed once, and on Linux it holds no value.
const std::optional<std::string>& path_override();

// Returns the run's output whatever its exit code; fails with "spawn" or
// "timeout" only. `read_only` sets GIT_OPTIONAL_LOCKS=0 and the 120 s limit.
GitResult<GitOutput> run_git_raw(const std::string& cwd, const std::vector<std::string>& args,
                                 bool read_only);

// As run_git_raw, but a non-zero exit becomes a classified GitError.
GitResult<GitOutput> run_git(const std::string& cwd, const std::vector<std::string>& args,
                             bool read_only);

// As run_git, answering standard output alone.
GitResult<std::string> run_git_stdout(const std::string& cwd, const std::vector<std::string>& args,
                                      bool read_only);

// As run_git, for runs whose output nobody reads.
GitResult<void> run_git_checked(const std::string& cwd, const std::vector<std::string>& args,
                                bool read_only);

// Replaces the two limits for the whole process. Only the headless tool's
// scripted checks call it, to provoke time-outs within a bounded run.
void set_git_time_limits(std::chrono::milliseconds read_only, std::chrono::milliseconds changing);

// The same runs with an explicit limit, for tests and callers that need one.
GitResult<GitOutput> run_git_raw_limited(const std::string& cwd,
                                         const std::vector<std::string>& args, bool read_only,
                                         std::chrono::milliseconds limit);

}  // namespace bw
