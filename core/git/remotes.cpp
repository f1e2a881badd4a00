#include "core/git/remotes.hpp"

#include "core/git/classify.hpp"
#include "core/git/guard.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

std::string output_text(std::string_view stdout_text, std::string_view stderr_text) {
  std::string_view out = trim_unicode(stdout_text);
  if (out.empty()) out = trim_unicode(stderr_text);
  return std::string(out);
}

std::string_view pull_mode_flag(std::string_view mode) {
  if (mode == "ff-only") return "--ff-only";
  if (mode == "rebase") return "--rebase";
  return "--no-rebase";
}

bool is_upstream_name_mismatch(std::string_view stderr_text) {
  std::string lower = lower_for_search(stderr_text);
  auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  return has("does not match the name of your current branch") ||
         (has("upstream branch of your current branch") && has("does not match"));
}

std::string branch_refspec(std::string_view branch) {
  std::string ref = "refs/heads/" + std::string(branch);
  return ref + ":" + ref;
}

namespace {

GitResult<std::string> text_of(GitResult<GitOutput> out) {
  if (!out) return fail(std::move(out.error()));
  return output_text(out->stdout_text, out->stderr_text);
}

GitResult<void> refuse_remote_and_branch(const std::string& remote, const std::string& branch) {
  if (auto ok = refuse_option_like(remote, "remote name"); !ok) return ok;
  return refuse_option_like(branch, "branch name");
}

}  // namespace

GitResult<std::string> fetch_with_prune(const std::string& repo_path) {
  return text_of(run_git(repo_path, {"fetch", "--prune"}, GitAccess::change));
}

GitResult<std::string> pull_current_branch(const std::string& repo_path, const std::string& mode, bool autostash) {
  std::vector<std::string> args{"pull", std::string(pull_mode_flag(mode))};
  if (autostash) args.emplace_back("--autostash");
  return text_of(run_git(repo_path, args, GitAccess::change));
}

GitResult<std::string> push_current_branch(const std::string& repo_path, bool set_upstream,
                                           const std::optional<std::string>& remote_arg,
                                           const std::optional<std::string>& branch) {
  const std::string remote = remote_arg.value_or("origin");
  if (auto ok = refuse_option_like(remote, "remote name"); !ok) return fail(ok.error());
  if (branch)
    if (auto ok = refuse_option_like(*branch, "branch name"); !ok) return fail(ok.error());

  if (set_upstream) {
    if (!branch) return fail(GitError::parse("a branch name is required to set upstream"));
    return text_of(run_git(repo_path, {"push", "-u", remote, branch_refspec(*branch)}, GitAccess::change));
  }

  auto first = run_git_raw(repo_path, {"push"}, GitAccess::change);
  if (!first) return fail(std::move(first.error()));
  if (first->code == 0) return output_text(first->stdout_text, first->stderr_text);

  if (is_upstream_name_mismatch(first->stderr_text)) {
    auto current = run_git_stdout(repo_path, {"symbolic-ref", "--quiet", "--short", "HEAD"}, GitAccess::read);
    if (current) {
      std::string name(trim_unicode(*current));
      if (!name.empty() && refuse_option_like(name, "branch name"))
        return text_of(run_git(repo_path, {"push", "-u", remote, branch_refspec(name)}, GitAccess::change));
    }
  }
  return fail(classify_git_failure(first->stdout_text, first->stderr_text, first->code));
}

GitResult<std::string> push_branch_to_remote(const std::string& repo_path, const std::string& remote,
                                             const std::string& branch) {
  if (auto ok = refuse_remote_and_branch(remote, branch); !ok) return fail(ok.error());
  return text_of(run_git(repo_path, {"push", remote, branch_refspec(branch)}, GitAccess::change));
}

GitResult<std::string> fast_forward_branch(const std::string& repo_path, const std::string& remote,
                                           const std::string& branch) {
  if (auto ok = refuse_remote_and_branch(remote, branch); !ok) return fail(ok.error());
  // No "+": git updates the local branch only when it fast-forwards.
  return text_of(run_git(repo_path, {"fetch", remote, branch_refspec(branch)}, GitAccess::change));
}

}  // namespace bw
