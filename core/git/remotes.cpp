/*
 * Runs git's fetch, pull and push and turns the outcome into one trimmed text or an error. Names
 * and repository state are checked before the command that depends on them. Commands for a named
 * branch go through run_with_branch, which appends the remote and a full refspec; the others leave
 * the target to git's configuration. Only push_current_branch may push twice, the second time
 * after a refusal over the upstream's name.
 */
#include "core/git/remotes.hpp"

#include "core/git/classify.hpp"
#include "core/git/guard.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

// The two streams are never joined: standard error counts only when standard output is blank, as
// with a push that reports just "Everything up-to-date" there.
std::string output_text(std::string_view stdout_text, std::string_view stderr_text) {
  std::string shown = terminal_text(stdout_text);
  if (is_blank(shown)) shown = terminal_text(stderr_text);
  return std::string(trim_unicode(shown));
}

std::string_view pull_mode_flag(std::string_view mode) {
  if (mode == "ff-only") return "--ff-only";
  if (mode == "rebase") return "--rebase";
  // Given explicitly, so a pull.rebase setting cannot turn the merge into a rebase.
  return "--no-rebase";
}

bool is_upstream_name_mismatch(std::string_view stderr_text) {
  std::string lower = lower_for_search(stderr_text);
  auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  // git may break its message after "does not match", which the one-line phrase then misses; the
  // second test looks for the two halves separately.
  return has("does not match the name of your current branch") ||
         (has("upstream branch of your current branch") && has("does not match"));
}

GitResult<std::string> branch_refspec(std::string_view branch) {
  if (auto ok = refuse_bad_branch_name(branch); !ok) return fail(ok.error());
  // The full path keeps git from taking the name for a tag that is called the same.
  std::string ref = "refs/heads/" + std::string(branch);
  return ref + ":" + ref;
}

namespace {

GitResult<std::string> text_of(GitResult<GitOutput> out) {
  if (!out) return fail(std::move(out.error()));
  return output_text(out->stdout_text, out->stderr_text);
}

// `git ARGS... REMOTE REFSPEC` for one branch, refused before git runs
// when either value could not name what it should.
GitResult<std::string> run_with_branch(const std::string& repo_path, std::vector<std::string> args,
                                       const std::string& remote, const std::string& branch) {
  // The remote is a positional argument, so one shaped like an option could be read by git as a
  // flag.
  if (auto ok = refuse_option_like(remote, "remote name"); !ok) return fail(ok.error());
  auto refspec = branch_refspec(branch);
  if (!refspec) return fail(std::move(refspec.error()));
  args.push_back(remote);
  args.push_back(std::move(*refspec));
  return text_of(run_git(repo_path, args, GitAccess::change));
}

}  // namespace

GitResult<std::string> fetch_with_prune(const std::string& repo_path) {
  return text_of(run_git(repo_path, {"fetch", "--prune"}, GitAccess::change));
}

GitResult<std::string> pull_current_branch(const std::string& repo_path, const std::string& mode, bool autostash) {
  std::vector<std::string> args{"pull", std::string(pull_mode_flag(mode))};
  if (auto ok = refuse_while_stopped(repo_path, "pulling"); !ok) return fail(ok.error());
  if (autostash) {
    // The autostash ends in a hard reset to HEAD.
    if (auto ok = refuse_work_in_the_way(repo_path, {.source = "HEAD"}); !ok) return fail(ok.error());
    args.emplace_back("--autostash");
  }
  return text_of(run_git(repo_path, args, GitAccess::change));
}

GitResult<std::string> push_current_branch(const std::string& repo_path, bool set_upstream,
                                           const std::optional<std::string>& remote_arg,
                                           const std::optional<std::string>& branch) {
  // This remote serves the pushes that set an upstream; the plain push below names none.
  const std::string remote = remote_arg.value_or("origin");
  if (auto ok = refuse_option_like(remote, "remote name"); !ok) return fail(ok.error());
  if (branch)
    if (auto ok = refuse_bad_branch_name(*branch); !ok) return fail(ok.error());

  if (set_upstream) {
    if (!branch) return fail(GitError::parse("a branch name is required to set upstream"));
    return run_with_branch(repo_path, {"push", "-u"}, remote, *branch);
  }

  // The raw run hands back the exit code and both texts, so a refusal can be examined before it
  // becomes an error.
  auto first = run_git_raw(repo_path, {"push"}, GitAccess::change);
  if (!first) return fail(std::move(first.error()));
  if (first->code == 0) return output_text(first->stdout_text, first->stderr_text);

  if (is_upstream_name_mismatch(first->stderr_text)) {
    // On a detached HEAD symbolic-ref fails, and the first push's failure is reported instead.
    auto current = run_git_stdout(repo_path, {"symbolic-ref", "--quiet", "--short", "HEAD"}, GitAccess::read);
    if (current) {
      std::string name(trim_unicode(*current));
      // A local "topic" that tracks "main" is pushed to "topic" on the remote, and -u makes that
      // its new upstream. The answer, good or bad, is then the second push's.
      if (refuse_bad_branch_name(name)) return run_with_branch(repo_path, {"push", "-u"}, remote, name);
    }
  }
  return fail(classify_git_failure(first->stdout_text, first->stderr_text, first->code));
}

// Without -u, the branch's upstream setting stays as it is.
GitResult<std::string> push_branch_to_remote(const std::string& repo_path, const std::string& remote,
                                             const std::string& branch) {
  return run_with_branch(repo_path, {"push"}, remote, branch);
}

// With the refspec's right side naming a local branch, fetch writes straight to it; git refuses
// this for a branch that is checked out.
GitResult<std::string> fast_forward_branch(const std::string& repo_path, const std::string& remote,
                                           const std::string& branch) {
  // No "+": git updates the local branch only when it fast-forwards.
  return run_with_branch(repo_path, {"fetch"}, remote, branch);
}

}  // namespace bw
