/*
 * Turns each history change into one git command, run only after its checks have passed. Values
 * that look like options are refused first, then a repository where an earlier operation is still
 * stopped. Picking, reverting, merging and rebasing answer a summary of git's output, while
 * resetting and dropping answer only success or an error. Dropping a commit also reads the history
 * first, because its rebase is only right for a commit with one parent and a straight line up to
 * HEAD.
 */
#include "core/git/history_ops.hpp"

#include "core/git/classify.hpp"
#include "core/git/guard.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"

namespace bw {

namespace {

GitResult<std::string> summary_of(const std::string& repo_path, const std::vector<std::string>& args) {
  auto out = run_git(repo_path, args, GitAccess::change);
  if (!out) return fail(std::move(out.error()));
  return output_summary(out->stdout_text, out->stderr_text);
}

}  // namespace

// Any other spelling, such as "Hard" or an empty text, gives nullopt, which reset_head_to reports
// as an invalid mode.
std::optional<std::string_view> reset_mode_option(std::string_view mode) {
  if (mode == "soft") return "--soft";
  if (mode == "mixed") return "--mixed";
  if (mode == "hard") return "--hard";
  return std::nullopt;
}

// No mainline parent is passed, so git refuses to pick a merge commit.
GitResult<std::string> cherry_pick_commit(const std::string& repo_path, const std::string& hash) {
  if (auto ok = refuse_option_like(hash, "commit hash"); !ok) return fail(ok.error());
  if (auto ok = refuse_while_stopped(repo_path, "cherry-picking"); !ok) return fail(ok.error());
  return summary_of(repo_path, {"cherry-pick", hash});
}

// "--no-edit" accepts git's prepared message, so no editor opens and waits for input;
// merge_into_head passes it for the same reason.
GitResult<std::string> revert_without_edit(const std::string& repo_path, const std::string& hash) {
  if (auto ok = refuse_option_like(hash, "commit hash"); !ok) return fail(ok.error());
  if (auto ok = refuse_while_stopped(repo_path, "reverting"); !ok) return fail(ok.error());
  return summary_of(repo_path, {"revert", "--no-edit", hash});
}

GitResult<std::string> merge_into_head(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return fail(ok.error());
  if (auto ok = refuse_while_stopped(repo_path, "merging"); !ok) return fail(ok.error());
  return summary_of(repo_path, {"merge", "--no-edit", name});
}

// `onto` is both the limit and the new base: git replays the commits of HEAD that `onto` lacks on
// top of it.
GitResult<std::string> rebase_head_onto(const std::string& repo_path, const std::string& onto) {
  if (auto ok = refuse_option_like(onto, "rebase target"); !ok) return fail(ok.error());
  if (auto ok = refuse_while_stopped(repo_path, "rebasing"); !ok) return fail(ok.error());
  return summary_of(repo_path, {"rebase", onto});
}

GitResult<void> reset_head_to(const std::string& repo_path, const std::string& hash, const std::string& mode) {
  auto option = reset_mode_option(mode);
  if (!option) return fail(GitError::parse("invalid reset mode: " + mode));
  if (auto ok = refuse_option_like(hash, "commit hash"); !ok) return ok;
  // git lets a reset move HEAD under a stopped rebase, and a mixed or hard
  // one ends a merge, pick or revert unasked: abort is the way out.
  if (auto ok = refuse_while_stopped(repo_path, "resetting"); !ok) return ok;
  // Only a hard reset overwrites files in the working folder, so the other modes skip this check.
  if (mode == "hard")
    if (auto ok = refuse_work_in_the_way(repo_path, {.source = hash}); !ok) return ok;
  // The "--" keeps a value naming a file from becoming a path reset, which
  // would unstage that file and report success.
  return run_git_checked(repo_path, {"reset", std::string(*option), hash, "--"}, GitAccess::change);
}

GitResult<void> drop_from_history(const std::string& repo_path, const std::string& hash) {
  if (auto ok = refuse_option_like(hash, "commit hash"); !ok) return ok;
  if (auto ok = refuse_while_stopped(repo_path, "dropping a commit"); !ok) return ok;
  // Prints the commit's hash followed by its parents' hashes. One word therefore means a root
  // commit, two an ordinary commit and three or more a merge. Empty output also counts as no
  // parents.
  auto probe = run_git_stdout(repo_path, {"rev-list", "--parents", "-n", "1", hash, "--"}, GitAccess::read);
  if (!probe) return fail(std::move(probe.error()));
  auto words = split_words(*probe);
  std::size_t parents = words.empty() ? 0 : words.size() - 1;
  if (parents == 0)
    return fail(
        GitError::parse("This is the first commit in the repository, so there is no earlier state to drop it onto."));
  if (parents > 1)
    return fail(GitError::parse(
        "This is a merge commit. Dropping it would silently discard everything merged in through its other "
        "parent. Revert it instead, or drop the individual commits from the branch it merged."));
  // Exactly one parent means there are two words, so words[0] exists. It is the full hash, so a
  // relative name such as HEAD~1 keeps meaning the same commit in the commands below, even if HEAD
  // moves.
  const std::string& commit = words[0];

  // Rebasing a commit HEAD does not contain would copy foreign commits into
  // the branch; a merge above it would be flattened by the rebase.
  auto ancestor = run_git_raw(repo_path, {"merge-base", "--is-ancestor", commit, "HEAD"}, GitAccess::read);
  if (!ancestor) return fail(std::move(ancestor.error()));
  // Exit code 1 is git's plain "no" here, so it gets its own message before other non-zero codes
  // are treated as failures.
  if (ancestor->code == 1)
    return fail(GitError::parse("This commit is not on the current branch, so it cannot be dropped from it."));
  if (ancestor->code != 0)
    return fail(classify_git_failure(ancestor->stdout_text, ancestor->stderr_text, ancestor->code));
  // The range leaves out the commit itself and counts only commits with two or more parents.
  auto merges =
      run_git_stdout(repo_path, {"rev-list", "--count", "--min-parents=2", commit + "..HEAD", "--"}, GitAccess::read);
  if (!merges) return fail(std::move(merges.error()));
  if (parse_i64_or_zero(*merges) != 0)
    return fail(GitError::parse(
        "A merge lies between this commit and the tip of the branch. Dropping the commit would flatten that "
        "merge; revert the commit instead."));

  // With history A, B, C and B to be dropped, this replays C onto A, and the branch ends as A, C'.
  // When B is the tip, nothing is replayed and the branch moves back to A. A conflict leaves the
  // rebase stopped.
  return run_git_checked(repo_path, {"rebase", "--onto", commit + "^", commit}, GitAccess::change);
}

}  // namespace bw
