// Turns a failed git run into the GitError that names its cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

// Whether a failed run's texts hold no "error:" or "fatal:" line, so they
// say nothing of why it failed (git stash may print only that it kept the
// entry when an inner step could not take the index lock).
bool failure_names_no_cause(std::string_view stdout_text, std::string_view stderr_text);

// `index_lock` names the repository's index lock file when it exists: a run
// that failed without naming a cause is then said to be stopped by that lock.
GitError classify_git_failure(std::string_view stdout_text, std::string_view stderr_text, std::int32_t code,
                              std::string_view index_lock = {});

// A changing run that git ended with 0 but that still left a conflict: the
// stash of an autostash did not apply again (git says so on standard error
// only). Nothing for any other output.
std::optional<GitError> classify_git_success(std::string_view stderr_text);

// A conflict's message with `lead` in place of the lead that says to
// continue the stopped operation, for a run that stops none (a stash that
// did not apply cleanly). Any other error comes back as it is.
GitError with_conflict_lead(GitError error, std::string_view lead);

// Trimmed stderr when it holds anything, else trimmed stdout.
std::string failure_detail(std::string_view stdout_text, std::string_view stderr_text);

}  // namespace bw
