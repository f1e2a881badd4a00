#include "core/git/gh.hpp"

#include <algorithm>
#include <atomic>

#include "core/git/masking.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

std::atomic<std::chrono::milliseconds::rep> gh_limit_ms{std::chrono::milliseconds(kGhLimit).count()};

// The user's settings that would make gh act on another repository or host,
// colour its JSON (CLICOLOR_FORCE beats NO_COLOR), talk to a terminal or dump
// HTTP traffic into our error texts. GH_TOKEN, GITHUB_TOKEN and
// GH_CONFIG_DIR stay: which account gh uses is the user's choice.
const std::vector<std::string>& gh_steering_variables() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list{"GH_REPO", "CLICOLOR_FORCE", "GH_FORCE_TTY", "GH_HOST", "GH_DEBUG"};
    const auto& git = repository_selecting_variables();
    list.insert(list.end(), git.begin(), git.end());
    return list;
  }();
  return names;
}

// The service's answer to a merge whose expected head is not the pull
// request's head any more (--match-head-commit).
bool says_head_moved(const std::string& text) {
  return lower_for_search(text).find("head branch was modified") != std::string::npos;
}

bool asks_to_sign_in(const std::string& text) {
  const std::string lower = lower_for_search(text);
  return lower.find("gh auth login") != std::string::npos || lower.find("not logged in") != std::string::npos ||
         lower.find("authentication") != std::string::npos;
}

bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// 4990000 as "4,990,000".
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Ends a head before a UTF-8 sequence that it would cut.
std::size_t whole_head(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text.size();
  while (size > 0 && utf8_continuation(text[size])) --size;
  return size;
}

// The head, a line that says how many bytes were left out, and the tail.
std::string around(std::string_view head, std::size_t left_out, std::string_view tail) {
  return std::string(head) + "\n\u2026 " + grouped(left_out) + " bytes left out \u2026\n" + std::string(tail);
}

// The first and last kGhTextEnd bytes of a long text, cut between UTF-8
// sequences.
std::string clipped(std::string text) {
  if (text.size() <= 3 * kGhTextEnd) return text;
  std::size_t head = whole_head(text, kGhTextEnd);
  std::size_t tail = text.size() - kGhTextEnd;
  while (tail > head && utf8_continuation(text[tail])) --tail;
  return around(std::string_view(text).substr(0, head), tail - head, std::string_view(text).substr(tail));
}

}  // namespace

std::string gh_failure_text(std::string_view stderr_bytes) {
  return clipped(std::string(trim_unicode(masked_failure_text(decode_utf8_lossy(stderr_bytes)))));
}

std::string gh_failure_text(const ProcessOutput& run) {
  if (run.stderr_left_out == 0) return gh_failure_text(run.stderr_bytes);
  std::string_view head = std::string_view(run.stderr_bytes).substr(0, kGhErrorHead);
  std::string_view tail = std::string_view(run.stderr_bytes).substr(head.size());
  std::size_t left_out = run.stderr_left_out;
  // The line the cap cut at either side may hold a secret of which the mask
  // would see only a part: both go whole.
  const std::size_t head_end = head.rfind('\n');
  const std::size_t keep_head = head_end == std::string_view::npos ? 0 : head_end + 1;
  left_out += head.size() - keep_head;
  head = head.substr(0, keep_head);
  const std::size_t tail_line = tail.find('\n');
  const std::size_t drop_tail = tail_line == std::string_view::npos ? tail.size() : tail_line + 1;
  left_out += drop_tail;
  tail.remove_prefix(drop_tail);

  const std::string shown_head(trim_unicode(masked_failure_text(decode_utf8_lossy(head))));
  const std::string shown_tail(trim_unicode(masked_failure_text(decode_utf8_lossy(tail))));
  const std::size_t head_size = whole_head(shown_head, kGhTextEnd);
  std::size_t tail_start = shown_tail.size() - std::min(shown_tail.size(), kGhTextEnd);
  while (tail_start < shown_tail.size() && utf8_continuation(shown_tail[tail_start])) ++tail_start;
  left_out += shown_head.size() - head_size + tail_start;
  return around(std::string_view(shown_head).substr(0, head_size), left_out,
                std::string_view(shown_tail).substr(tail_start));
}

std::optional<GitError> command_line_too_long(const ProcessCommand& command) {
  const ExecLimits limits = exec_limits();
  for (const auto& arg : command.args) {
    if (arg.size() > limits.one_argument)
      return GitError::parse("This text is too long for a command line: " + std::to_string(arg.size()) +
                             " bytes, at most " + std::to_string(limits.one_argument) +
                             " fit in one argument. Shorten it and try again.");
  }
  const std::size_t bytes = exec_bytes(command);
  if (bytes > limits.whole)
    return GitError::parse("The command line is too long: " + std::to_string(bytes) +
                           " bytes with the environment, at most " + std::to_string(limits.whole) +
                           ". Shorten the text and try again.");
  return std::nullopt;
}

std::chrono::milliseconds gh_time_limit() { return std::chrono::milliseconds(gh_limit_ms.load()); }

void set_gh_time_limit(std::chrono::milliseconds limit) { gh_limit_ms = limit.count(); }

std::uint64_t limit_seconds(std::chrono::milliseconds limit) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

ProcessCommand gh_command(const std::string& cwd, const std::vector<std::string>& args) {
  ProcessCommand command;
  command.program = "gh";
  command.args = args;
  command.cwd = cwd;
  command.env = {
      {"GIT_TERMINAL_PROMPT", "0"},   {"GH_PROMPT_DISABLED", "1"}, {"NO_COLOR", "1"}, {"CLICOLOR", "0"},
      {"GH_NO_UPDATE_NOTIFIER", "1"},
  };
  command.unset = gh_steering_variables();
  // Only a failure text is read from it, and that only at its ends.
  command.stderr_cap = {kGhErrorHead, kGhErrorTail};
  return command;
}

std::expected<ProcessOutput, IoError> start_gh(const std::string& cwd, const std::vector<std::string>& args) {
  return run_with_timeout(gh_command(cwd, args), gh_time_limit());
}

GitError gh_start_error(const IoError& error, std::string_view program) {
  switch (error.kind) {
    case IoErrorKind::not_found:
      return GitError::spawn(std::string(kGhNotFound));
    case IoErrorKind::timed_out:
      return GitError::timeout(limit_seconds(gh_time_limit()), std::string(program));
    case IoErrorKind::other:
      break;
  }
  return GitError::spawn(error.text);
}

GitResult<std::string> run_gh(const std::string& repo_path, const std::vector<std::string>& args) {
  // An empty folder would run gh in our own working folder, against whatever
  // repository that happens to be.
  if (repo_path.empty() || repo_path.front() != '/') return fail(GitError::parse(std::string(kNotAbsoluteFolder)));
  // The callers name the field; this keeps any other text from reaching the
  // spawn as a failure to start.
  for (const auto& arg : args)
    if (arg.find('\0') != std::string::npos) return fail(GitError::parse("a text for gh holds a NUL character"));
  ProcessCommand command = gh_command(repo_path, args);
  // Checked here, so the text comes back with our own words instead of the
  // kernel's "Argument list too long".
  if (auto refused = command_line_too_long(command)) return fail(std::move(*refused));
  auto run = run_with_timeout(std::move(command), gh_time_limit());
  if (!run) return fail(gh_start_error(run.error(), "gh"));
  if (run->code != 0) {
    std::string detail = gh_failure_text(*run);
    if (asks_to_sign_in(detail)) return fail(GitError::auth(std::move(detail)));
    if (says_head_moved(detail)) return fail(GitError::head_moved(std::move(detail)));
    if (detail.empty()) detail = "gh command failed";
    return fail(GitError::git(run->code, std::move(detail)));
  }
  return decode_utf8_lossy(run->stdout_bytes);
}

GitResult<nlohmann::json> read_gh_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(GitError::parse(e.what()));
  }
}

GitResult<nlohmann::json> run_gh_json(const std::string& repo_path, const std::vector<std::string>& args) {
  auto out = run_gh(repo_path, args);
  if (!out) return fail(std::move(out.error()));
  return read_gh_json(*out);
}

}  // namespace bw
