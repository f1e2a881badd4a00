#include "core/git/stash.hpp"

#include "core/git/classify.hpp"
#include "core/git/guard.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kNothingToStash = "No local changes to save";

// An entry that does not apply cleanly leaves no operation to continue
// (none may be stopped while one applies): the files are resolved by hand,
// and the entry stays.
constexpr std::string_view kEntryConflict =
    "This stash entry did not apply cleanly. Resolve the conflicted files and stage them; the entry stays in "
    "the stash list until you drop it.";

// apply, pop and drop: one entry named by its id. `doing` names an apply or
// a pop, which merge into the index and the work tree; a drop touches neither.
GitResult<void> stash_entry_command(const std::string& repo_path, const char* verb, const std::string& id,
                                    std::string_view doing = {}) {
  if (auto ok = refuse_option_like(id, "stash id"); !ok) return ok;
  if (!doing.empty())
    if (auto ok = refuse_while_stopped(repo_path, doing); !ok) return ok;
  auto out = run_git_checked(repo_path, {"stash", verb, id}, GitAccess::change);
  if (!out) return fail(with_conflict_lead(std::move(out.error()), kEntryConflict));
  return out;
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
  // git would stash the staged resolution and reset the operation's markers
  // away, so the next commit would no longer be a merge (or carry the pick).
  if (auto ok = refuse_while_stopped(repo_path, "stashing"); !ok) return ok;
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
  return stash_entry_command(repo_path, "apply", id, "applying a stash");
}

GitResult<void> stash_pop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "pop", id, "popping a stash");
}

GitResult<void> stash_drop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "drop", id);
}

}  // namespace bw
