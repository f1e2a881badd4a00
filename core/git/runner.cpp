#include "core/git/runner.hpp"

#include <sys/stat.h>

#include <atomic>

#include "core/git/classify.hpp"
#include "core/git/process.hpp"
#include "core/git/repo_lock.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

std::atomic<std::chrono::milliseconds::rep> read_only_limit_ms{std::chrono::milliseconds(kReadOnlyLimit).count()};
std::atomic<std::chrono::milliseconds::rep> changing_limit_ms{std::chrono::milliseconds(kChangingLimit).count()};

}  // namespace

// Variables that would point git at another repository, work tree, index,
// object store, namespace or prefix than the folder we name (git's own list
// is `git rev-parse --local-env-vars`), and those that inject configuration
// that could change what we parse. A program started from a hook, from a
// tool git launched or from a "dotfiles" shell inherits them.
const std::vector<std::string>& repository_selecting_variables() {
  static const std::vector<std::string> names{
      "GIT_ALTERNATE_OBJECT_DIRECTORIES",
      "GIT_CONFIG",
      "GIT_CONFIG_PARAMETERS",
      "GIT_CONFIG_COUNT",
      "GIT_CONFIG_KEY_*",
      "GIT_CONFIG_VALUE_*",
      "GIT_OBJECT_DIRECTORY",
      "GIT_DIR",
      "GIT_WORK_TREE",
      "GIT_IMPLICIT_WORK_TREE",
      "GIT_GRAFT_FILE",
      "GIT_INDEX_FILE",
      "GIT_NO_REPLACE_OBJECTS",
      "GIT_REPLACE_REF_BASE",
      "GIT_PREFIX",
      "GIT_INTERNAL_SUPER_PREFIX",
      "GIT_SHALLOW_FILE",
      "GIT_COMMON_DIR",
      "GIT_NAMESPACE",
      "GIT_QUARANTINE_PATH",
  };
  return names;
}

namespace {

// The path of the work tree's index lock file when it exists, else "".
std::string existing_index_lock(const std::string& cwd) {
  auto out = run_git_raw(cwd, {"rev-parse", "--absolute-git-dir"}, GitAccess::read);
  if (!out || out->code != 0) return {};
  std::string path = std::move(out->stdout_text);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.empty()) return {};
  path += "/index.lock";
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? path : std::string();
}

}  // namespace

GitError spawn_error(const IoError& error, std::uint64_t limit_seconds) {
  switch (error.kind) {
    case IoErrorKind::not_found:
      return GitError::spawn("the `git` executable was not found on your PATH.");
    case IoErrorKind::timed_out:
      return GitError::timeout(limit_seconds, "git");
    case IoErrorKind::other:
      break;
  }
  return GitError::spawn(error.text);
}

void set_git_time_limits(std::chrono::milliseconds read_only, std::chrono::milliseconds changing) {
  read_only_limit_ms = read_only.count();
  changing_limit_ms = changing.count();
}

namespace {

// The prepared git run; empty with the refusal when the folder is not
// absolute.
GitResult<ProcessCommand> git_command(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                      GitLocale locale = GitLocale::c) {
  // An empty or relative folder would mean (a place below) our own working
  // folder, which the user never chose: refused for every command alike.
  if (cwd.empty() || cwd.front() != '/') return fail(GitError::parse(std::string(kNotAbsoluteFolder)));
  const bool read_only = access == GitAccess::read;
  ProcessCommand command;
  command.program = "git";
  if (read_only) command.args = {"--no-optional-locks", "-c", "core.quotepath=false"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.cwd = cwd;
  command.env = {
      {"GIT_TERMINAL_PROMPT", "0"},
      {"LC_ALL", locale == GitLocale::utf8 ? "C.UTF-8" : "C"},
      {"GIT_EDITOR", "true"},
      {"GIT_SEQUENCE_EDITOR", "true"},
  };
  if (read_only) command.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  command.unset = repository_selecting_variables();
  // gettext ignores LANGUAGE under "C" only: under C.UTF-8 it would
  // translate git's texts.
  if (locale == GitLocale::utf8) command.unset.emplace_back("LANGUAGE");
  return command;
}

std::uint64_t whole_seconds(std::chrono::milliseconds limit) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

std::chrono::milliseconds limit_for(GitAccess access) {
  return std::chrono::milliseconds(access == GitAccess::read ? read_only_limit_ms.load() : changing_limit_ms.load());
}

GitOutput decoded(ProcessOutput& result) {
  GitOutput out;
  out.stdout_text = decode_utf8_lossy(result.stdout_bytes);
  result.stdout_bytes = {};
  out.stderr_text = decode_utf8_lossy(result.stderr_bytes);
  out.code = result.code;
  out.stopped = result.stopped;
  return out;
}

}  // namespace

GitResult<GitOutput> run_git_raw_limited(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                         std::chrono::milliseconds limit) {
  auto command = git_command(cwd, args, access);
  if (!command) return fail(std::move(command.error()));
  // No changing run leaves its repository's lock; a read never waits for it.
  RepoHold hold = access == GitAccess::change ? hold_for_change(cwd) : RepoHold();
  auto result = run_with_timeout(std::move(*command), limit);
  if (!result) return fail(spawn_error(result.error(), whole_seconds(limit)));
  return decoded(*result);
}

GitResult<GitOutput> run_git_streaming(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                       const OutputSink& sink, const GitRunOptions& options) {
  auto command = git_command(cwd, args, access, options.locale);
  if (!command) return fail(std::move(command.error()));
  RepoHold hold = access == GitAccess::change ? hold_for_change(cwd) : RepoHold();
  const auto limit = limit_for(access);
  auto result = run_streaming(std::move(*command), limit, sink, options.cancel);
  if (!result) return fail(spawn_error(result.error(), whole_seconds(limit)));
  if (result->cancelled) return fail(GitError::cancelled());
  return decoded(*result);
}

GitResult<GitOutput> run_git_raw(const std::string& cwd, const std::vector<std::string>& args, GitAccess access) {
  return run_git_raw_limited(cwd, args, access, limit_for(access));
}

namespace {

// A finished run as run_git answers it: a non-zero exit classified, and a
// changing run that git reports as a conflict after all.
GitResult<GitOutput> classified(GitResult<GitOutput> out, const std::string& cwd, GitAccess access) {
  if (!out) return out;
  if (out->code != 0) {
    // Some commands (stash push, pop) fail without naming a cause when the
    // index is locked: look for the lock only then.
    std::string lock;
    if (failure_names_no_cause(out->stdout_text, out->stderr_text)) lock = existing_index_lock(cwd);
    return fail(classify_git_failure(out->stdout_text, out->stderr_text, out->code, lock));
  }
  if (access == GitAccess::change)
    if (auto conflict = classify_git_success(out->stderr_text)) return fail(std::move(*conflict));
  return out;
}

}  // namespace

GitResult<GitOutput> run_git(const std::string& cwd, const std::vector<std::string>& args, GitAccess access) {
  return classified(run_git_raw(cwd, args, access), cwd, access);
}

GitResult<GitOutput> run_git_with_input(const std::string& cwd, const std::vector<std::string>& args, GitAccess access,
                                        const std::string& input_file) {
  auto command = git_command(cwd, args, access);
  if (!command) return fail(std::move(command.error()));
  command->stdin_file = input_file;
  RepoHold hold = access == GitAccess::change ? hold_for_change(cwd) : RepoHold();
  const auto limit = limit_for(access);
  auto result = run_with_timeout(std::move(*command), limit);
  if (!result) return fail(spawn_error(result.error(), whole_seconds(limit)));
  return classified(decoded(*result), cwd, access);
}

GitResult<std::string> run_git_stdout(const std::string& cwd, const std::vector<std::string>& args, GitAccess access) {
  auto out = run_git(cwd, args, access);
  if (!out) return fail(std::move(out.error()));
  return std::move(out->stdout_text);
}

GitResult<void> run_git_checked(const std::string& cwd, const std::vector<std::string>& args, GitAccess access) {
  auto out = run_git(cwd, args, access);
  if (!out) return fail(std::move(out.error()));
  return {};
}

}  // namespace bw
