// Every run of the GitHub command-line tool goes through here.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/process.hpp"

namespace bw {

inline constexpr std::chrono::seconds kGhLimit{120};
inline constexpr std::string_view kGhNotFound =
    "The GitHub CLI (`gh`) was not found. Install it (brew install gh) and run `gh auth login`.";

// The prepared gh run: found on the absolute PATH entries only, with the
// user's variables that would steer it elsewhere removed. `cwd` empty: our
// own working folder.
ProcessCommand gh_command(const std::string& cwd, const std::vector<std::string>& args);

// The raw outcome of one gh run under the current limit.
std::expected<ProcessOutput, IoError> start_gh(const std::string& cwd, const std::vector<std::string>& args);

// A command Linux would refuse to start (one argument or the whole command
// line over exec_limits()): a "parse" failure that says so.
std::optional<GitError> command_line_too_long(const ProcessCommand& command);

// The GitError of a gh run that could not start or ran out of time; a
// time-out names `program` ("gh", "gh auth status", ...).
GitError gh_start_error(const IoError& error, std::string_view program);

// How much of a long gh failure text is kept at each end.
inline constexpr std::size_t kGhTextEnd = 4096;

// How much of gh's error output a run holds, at its start and at its end
// (the runner reads the rest and lets it go).
inline constexpr std::size_t kGhErrorHead = 65536;
inline constexpr std::size_t kGhErrorTail = 65536;

// gh's error output as a failure shows it: decoded, masked as
// masked_failure_text masks it (no secret, no terminal escape), trimmed, and
// a text longer than three times kGhTextEnd cut to its first and last
// kGhTextEnd bytes around a line that says how many bytes were left out.
// Every gh failure text passes through here.
std::string gh_failure_text(std::string_view stderr_bytes);

// The same for a run whose error output the runner's cap cut: the lines
// that the cut went through are left out whole.
std::string gh_failure_text(const ProcessOutput& run);

// Runs gh in the repository folder and answers its standard output, or the
// GitError of a run that failed to start, ran out of time or exited non-zero
// (its error output as gh_failure_text gives it: "auth" when that asks for
// a sign-in, "head_moved" when the service refused a merge because the head
// is not the expected one, else "git"). An argument holding a NUL is refused
// before gh runs.
GitResult<std::string> run_gh(const std::string& repo_path, const std::vector<std::string>& args);

// Reads gh's JSON output as exactly one value; a syntax error is "parse".
GitResult<nlohmann::json> read_gh_json(std::string_view text);

// run_gh whose output is read by read_gh_json.
GitResult<nlohmann::json> run_gh_json(const std::string& repo_path, const std::vector<std::string>& args);

// The limit of every gh run; tests shorten it.
std::chrono::milliseconds gh_time_limit();
void set_gh_time_limit(std::chrono::milliseconds limit);

// Whole seconds of a limit, as a time-out names them.
std::uint64_t limit_seconds(std::chrono::milliseconds limit);

}  // namespace bw
