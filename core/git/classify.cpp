/*
 * Sorts the output of a git run into a GitError by looking for known phrases in it. For a failed
 * run, classify_git_failure searches a lowered copy of both streams against groups of phrases in a
 * fixed order, and the first group that matches decides the kind, while the message keeps git's
 * own spelling. Conflict messages built there start with kConflictBase, and with_conflict_lead
 * relies on that prefix to swap in another lead. A run that ended with 0 goes through
 * classify_git_success instead. Nothing is kept between calls.
 */
#include "core/git/classify.hpp"

#include <array>
#include <vector>

#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kLicenceMessage =
    "git can't run because macOS is routing it through Xcode, and the Xcode license hasn't been "
    "accepted on this Mac. Run this in a terminal, then try again:\n\n    sudo xcodebuild -license accept";
constexpr std::string_view kToolsMessage =
    "git can't run because the macOS developer tools it depends on are missing or misconfigured "
    "\u2014 most often after a macOS update. Run this in a terminal, then try again:\n\n    "
    "xcode-select --install";
constexpr std::string_view kClosingParagraph =
    "\n\nTo stop depending on Apple's copy of git altogether, install a standalone one (for example "
    "`brew install git`) \u2014 Brimwater will pick it up from your PATH.";
// Serves as a marker as well as text: with_conflict_lead recognises a message by this exact prefix
// and cuts it off by its length, so conflict_message must keep it first.
constexpr std::string_view kConflictBase =
    "This stopped at a conflict. Resolve the conflicted files, then continue the operation.";

// This and the pattern lists below are compared with lowered text, so an entry holding a capital
// letter would never match.
constexpr std::array<std::string_view, 9> kAuthPatterns{
    "could not read username",
    "could not read password",
    "authentication failed",
    "permission denied (publickey)",
    "terminal prompts disabled",
    "host key verification failed",
    "fatal: authentication",
    "remote: invalid username or password",
    "support for password authentication was removed",
};
constexpr std::array<std::string_view, 3> kUpstreamPatterns{"no upstream", "no tracking information",
                                                            "there is no tracking"};
constexpr std::array<std::string_view, 4> kFastForwardPatterns{"not a fast-forward", "non-fast-forward",
                                                               "not possible to fast-forward",
                                                               "diverging branches can't be fast-forwarded"};
constexpr std::array<std::string_view, 6> kConflictPatterns{"conflict (",
                                                            "automatic merge failed",
                                                            "fix conflicts and then commit",
                                                            "needs merge",
                                                            "you must edit all merge conflicts",
                                                            "resolve all conflicts manually"};

template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& patterns) {
  for (auto pattern : patterns) {
    if (haystack.find(pattern) != std::string_view::npos) return true;
  }
  return false;
}

bool contains(std::string_view haystack, std::string_view pattern) {
  return haystack.find(pattern) != std::string_view::npos;
}

// Keeps the trimmed lines that begin with "conflict (", in order, once each.
void collect_conflict_lines(std::string_view output, std::vector<std::string_view>& kept) {
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? output.size() : end + 1;
    std::string_view line = output.substr(pos, (end == std::string_view::npos ? output.size() : end) - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = trim_unicode(line);
    // The phrase is 10 characters long, so the first 16 are enough to test without lowering the
    // whole line. "CONFLICT (content): Merge conflict in a.txt" passes and is kept in its own
    // case.
    if (lower_for_search(trimmed.substr(0, 16)).starts_with("conflict (")) {
      bool seen = false;
      for (auto k : kept) seen = seen || k == trimmed;
      if (!seen) kept.push_back(trimmed);
    }
    pos = next;
  }
}

// Lists the conflict lines of standard output before those of standard error. The detail stands in
// only when neither has one, as with a lone "needs merge" line.
std::string conflict_message(std::string_view stdout_text, std::string_view stderr_text, const std::string& detail) {
  std::vector<std::string_view> kept;
  collect_conflict_lines(stdout_text, kept);
  collect_conflict_lines(stderr_text, kept);
  std::string message(kConflictBase);
  if (!kept.empty()) {
    message += "\n\n";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) message += '\n';
      message += kept[i];
    }
  } else if (!detail.empty()) {
    message += "\n\n";
    message += detail;
  }
  return message;
}

std::string toolchain_message(std::string_view lead, const std::string& detail) {
  std::string message(lead);
  message += kClosingParagraph;
  if (!detail.empty()) {
    message += "\n\n";
    message += detail;
  }
  return message;
}

}  // namespace

std::string failure_detail(std::string_view stdout_text, std::string_view stderr_text) {
  std::string_view err = trim_unicode(stderr_text);
  if (!err.empty()) return std::string(err);
  return std::string(trim_unicode(stdout_text));
}

// Only the start of a trimmed line counts, and case matters: "fatal: bad object" names a cause,
// "remote: error: denied" does not. Two empty texts name none, so the answer is true.
bool failure_names_no_cause(std::string_view stdout_text, std::string_view stderr_text) {
  bool named = false;
  for (std::string_view text : {stdout_text, stderr_text})
    for_each_record(text, '\n', [&](std::string_view line) {
      std::string_view trimmed = trim_unicode(line);
      named = named || trimmed.starts_with("error:") || trimmed.starts_with("fatal:");
    });
  return !named;
}

GitError classify_git_failure(std::string_view stdout_text, std::string_view stderr_text, std::int32_t code,
                              std::string_view index_lock) {
  std::string search;
  search.reserve(stderr_text.size() + 1 + stdout_text.size());
  // The newline keeps a phrase from forming across the end of one stream and the start of the
  // other.
  search.append(stderr_text).append("\n").append(stdout_text);
  search = lower_for_search(search);
  std::string detail = failure_detail(stdout_text, stderr_text);

  // The order from here on is part of the result: output holding both "authentication failed" and
  // "automatic merge failed" is reported as auth, because that group is tested first.
  if (contains(search, "you have not agreed to the xcode license") ||
      contains(search, "agree to the xcode and apple sdks license")) {
    return GitError::toolchain(toolchain_message(kLicenceMessage, detail));
  }
  // A mention of xcode-select alone is not enough; "error:" must appear too, though it may stand
  // on another line.
  if (contains(search, "invalid active developer path") || contains(search, "unable to find utility") ||
      (contains(search, "xcode-select") && contains(search, "error:"))) {
    return GitError::toolchain(toolchain_message(kToolsMessage, detail));
  }
  if (contains_any(search, kAuthPatterns)) return GitError::auth(std::move(detail));
  if (contains_any(search, kUpstreamPatterns)) return GitError::no_upstream(std::move(detail));
  if (contains_any(search, kFastForwardPatterns)) return GitError::not_fast_forward(std::move(detail));
  if (contains_any(search, kConflictPatterns)) {
    return GitError::conflict(conflict_message(stdout_text, stderr_text, detail));
  }
  if (contains(search, "not a git repository")) return GitError::not_a_repo(std::move(detail));
  // Reached only when no phrase above matched. The lock is blamed only if git gave no reason
  // itself, since a lock file may exist while the run failed for something else.
  if (!index_lock.empty() && failure_names_no_cause(stdout_text, stderr_text)) {
    std::string note = detail.empty() ? "Git stopped without a message, and the lock file " : "The lock file ";
    note.append(index_lock);
    note.append(
        " is in the way: another Git process may be running in this repository, or one ended without removing it. "
        "If no Git process is running, remove that file and try again.");
    // With a detail such as "The stash entry is kept", the note follows it after a blank line;
    // without one, the note is the whole message.
    detail = detail.empty() ? std::move(note) : detail + "\n\n" + note;
  }
  // Of the errors made here, only this general one carries the exit code.
  return GitError::git(code, std::move(detail));
}

GitError with_conflict_lead(GitError error, std::string_view lead) {
  // The prefix test also leaves alone conflicts worded elsewhere, such as those from
  // classify_git_success, which begin with git's own sentence.
  if (error.kind() != GitErrorKind::conflict || !error.text().starts_with(kConflictBase)) return error;
  std::string message(lead);
  message.append(std::string_view(error.text()).substr(kConflictBase.size()));
  return GitError::conflict(std::move(message));
}

std::optional<GitError> classify_git_success(std::string_view stderr_text) {
  constexpr std::string_view kAutostashConflict = "Applying autostash resulted in conflicts";
  // Searches the raw text, so case matters here. Whatever precedes the phrase, such as progress
  // output, is dropped from the message.
  const std::size_t at = stderr_text.find(kAutostashConflict);
  if (at == std::string_view::npos) return std::nullopt;
  return GitError::conflict(std::string(trim_unicode(terminal_text(stderr_text.substr(at)))));
}

}  // namespace bw
