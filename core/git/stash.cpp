#include "core/git/stash.hpp"

#include "core/git/guard.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kNothingToStash = "No local changes to save";

// apply, pop and drop: one entry named by its id.
GitResult<void> stash_entry_command(const std::string& repo_path, const char* verb, const std::string& id) {
  if (auto ok = refuse_option_like(id, "stash id"); !ok) return ok;
  return run_git_checked(repo_path, {"stash", verb, id}, GitAccess::change);
}

// git stashes a stopped operation's staged result and resets its markers
// away, so the next commit would no longer be a merge (or carry the pick).
GitResult<void> refuse_stopped_operation(const std::string& repo_path) {
  auto state = read_operation_state(repo_path);
  if (!state) return fail(std::move(state.error()));
  if (!*state) return {};
  return fail(GitError::parse("A " + std::string(op_subcommand((*state)->kind)) +
                              " is in progress: finish or abort it before stashing"));
}

}  // namespace

std::vector<Stash> parse_stash_list(std::string_view text) {
  std::vector<Stash> stashes;
  for_each_record(text, '\0', [&](std::string_view record) {
    std::string_view fields[3];
    if (split_fields(record, '\x1f', fields) < 3) return;
    stashes.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
  });
  return stashes;
}

GitResult<std::vector<Stash>> read_stashes(const std::string& repo_path) {
  // Signature checks and the log encoding setting would change the output.
  auto out = run_git(
      repo_path,
      {"stash", "list", "-z", "--no-color", "--no-show-signature", "--encoding=UTF-8", "--format=%gd\x1f%H\x1f%s"},
      GitAccess::read);
  if (!out) return fail(out.error());
  return parse_stash_list(out->stdout_text);
}

GitResult<void> stash_push(const std::string& repo_path, const std::optional<std::string>& message) {
  std::vector<std::string> args{"stash", "push"};
  if (message && !is_blank(*message)) args.insert(args.end(), {"-m", *message});
  if (auto ok = refuse_stopped_operation(repo_path); !ok) return ok;
  // The stash ends in a hard reset to HEAD.
  if (auto ok = refuse_work_in_the_way(repo_path, {.source = "HEAD"}); !ok) return ok;
  auto out = run_git(repo_path, args, GitAccess::change);
  if (!out) return fail(std::move(out.error()));
  // With nothing to save git makes no entry yet exits 0: a failure here, so
  // nothing claims a stash that was not made.
  if (out->stdout_text.find(kNothingToStash) != std::string::npos)
    return fail(GitError::git(out->code, std::string(trim_unicode(out->stdout_text))));
  return {};
}

GitResult<void> stash_apply(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "apply", id);
}

GitResult<void> stash_pop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "pop", id);
}

GitResult<void> stash_drop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "drop", id);
}

}  // namespace bw
