// Every git run of the core goes through these three shapes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/process.hpp"

namespace bw {

struct GitOutput {
  std::string stdout_text;  // decoded UTF-8, invalid sequences as U+FFFD
  std::string stderr_text;
  std::int32_t code = 0;
  bool stopped = false;  // a streaming run that its reader ended early
};

inline constexpr std::chrono::seconds kReadOnlyLimit{120};
// Every run refuses a working folder that is not absolute with this text
// (kind "parse"), before git starts.
inline constexpr std::string_view kNotAbsoluteFolder = "the folder must be given as an absolute path";
inline constexpr std::chrono::seconds kChangingLimit{1200};

// What a run may do to the repository. A reading run takes no optional
// locks (GIT_OPTIONAL_LOCKS=0, --no-optional-locks), gets unquoted paths and
// the 120 s limit; a changing run gets the 1200 s limit.
enum class GitAccess { read, change };

// The locale git runs in. `c` (LC_ALL=C) gives the English texts that the
// classifier reads; `utf8` (LC_ALL=C.UTF-8, LANGUAGE unset so the texts
// stay English) makes case folding and word characters hold beyond ASCII.
enum class GitLocale { c, utf8 };

// What a streaming run may be given beyond its access.
struct GitRunOptions {
  GitLocale locale = GitLocale::c;
  // Cancelled: git's process group ends at once and the run fails with
  // kind "cancelled".
  const CancelHandle* cancel = nullptr;
};

// Each shape answers the run's output: `run_git_raw` whatever the exit code
// (fails with "spawn" or "timeout" only); `run_git` turns a non-zero exit
// into a classified GitError; `run_git_stdout` answers standard output alone;
// `run_git_checked` is for runs whose output nobody reads.
GitResult<GitOutput> run_git_raw(const std::string& cwd, const std::vector<std::string>& args, GitAccess access);
GitResult<GitOutput> run_git(const std::string& cwd, const std::vector<std::string>& args, GitAccess access);
GitResult<std::string> run_git_stdout(const std::string& cwd, const std::vector<std::string>& args, GitAccess access);
GitResult<void> run_git_checked(const std::string& cwd, const std::vector<std::string>& args, GitAccess access);

// run_git with the file at `input_file` as git's standard input (a list
// for --stdin or --index-info).
GitResult<GitOutput> run_git_with_input(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                        const std::string& input_file);

// A raw run whose standard output goes to `sink` as it arrives
// (`stdout_text` stays empty). A sink that answers `stop` ends git's process
// group at once; the run then succeeds with `stopped` set.
GitResult<GitOutput> run_git_streaming(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                       const OutputSink& sink, const GitRunOptions& options = {});

// Inherited variables that would point git (or a program that runs git,
// like gh) at another repository than the folder we name.
const std::vector<std::string>& repository_selecting_variables();

// The GitError of a failed git run: "spawn", or "timeout" with the limit.
GitError spawn_error(const IoError& error, std::uint64_t limit_seconds);

// Replaces the two limits for the whole process. Only the headless tool's
// scripted checks call it, to provoke time-outs within a bounded run.
void set_git_time_limits(std::chrono::milliseconds read_only, std::chrono::milliseconds changing);

// A raw run with an explicit limit, for tests and callers that need one.
GitResult<GitOutput> run_git_raw_limited(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                         std::chrono::milliseconds limit);

}  // namespace bw
