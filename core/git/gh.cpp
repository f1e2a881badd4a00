#include "core/git/gh.hpp"

#include <algorithm>
#include <atomic>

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

bool asks_to_sign_in(const std::string& text) {
  const std::string lower = lower_for_search(text);
  return lower.find("gh auth login") != std::string::npos || lower.find("not logged in") != std::string::npos ||
         lower.find("authentication") != std::string::npos;
}

}  // namespace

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
  if (const auto& path = path_override()) command.env.emplace_back("PATH", *path);
  command.unset = gh_steering_variables();
  return command;
}

std::expected<ProcessOutput, IoError> start_gh(const std::string& cwd, const std::vector<std::string>& args) {
  return run_with_timeout(gh_command(cwd, args), gh_time_limit());
}

GitResult<std::string> run_gh(const std::string& repo_path, const std::vector<std::string>& args) {
  // An empty folder would run gh in our own working folder, against whatever
  // repository that happens to be.
  if (repo_path.empty() || repo_path.front() != '/') return fail(GitError::parse(std::string(kNotAbsoluteFolder)));
  const auto limit = gh_time_limit();
  auto run = run_with_timeout(gh_command(repo_path, args), limit);
  if (!run) {
    switch (run.error().kind) {
      case IoErrorKind::not_found:
        return fail(GitError::spawn(std::string(kGhNotFound)));
      case IoErrorKind::timed_out:
        return fail(GitError::timeout(limit_seconds(limit), "gh"));
      case IoErrorKind::other:
        break;
    }
    return fail(GitError::spawn(run.error().text));
  }
  if (run->code != 0) {
    const std::string err = decode_utf8_lossy(run->stderr_bytes);
    std::string detail(trim_unicode(err));
    if (asks_to_sign_in(detail)) return fail(GitError::auth(std::move(detail)));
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

}  // namespace bw
