#include "core/git/branch_ops.hpp"

#include "core/git/guard.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// The commits a forced switch to `name` may put in place: the local branch,
// else the remote-tracking branches git's guess would start it from.
GitResult<std::vector<std::string>> switch_targets(const std::string& repo_path, const std::string& name) {
  const std::string local = "refs/heads/" + name;
  auto probe = run_git_raw(repo_path, {"rev-parse", "--verify", "--quiet", local}, GitAccess::read);
  if (!probe) return fail(std::move(probe.error()));
  if (probe->code == 0) return std::vector<std::string>{local};
  auto remotes =
      run_git_stdout(repo_path, {"for-each-ref", "--format=%(refname)", "refs/remotes/*/" + name}, GitAccess::read);
  if (!remotes) return fail(std::move(remotes.error()));
  std::vector<std::string> targets;
  for_each_record(*remotes, '\n', [&](std::string_view ref) { targets.emplace_back(ref); });
  return targets;
}

}  // namespace

// The four switches need no check of a stopped operation: git refuses every
// switch while one is stopped ("cannot switch branch while merging"), forced
// or not, and changes nothing.
GitResult<void> switch_branch(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return ok;
  return run_git_checked(repo_path, {"switch", name}, GitAccess::change);
}

GitResult<void> create_branch(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return ok;
  return run_git_checked(repo_path, {"switch", "-c", name}, GitAccess::change);
}

GitResult<void> create_branch_at(const std::string& repo_path, const std::string& name, const std::string& start) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return ok;
  if (auto ok = refuse_option_like(start, "start point"); !ok) return ok;
  return run_git_checked(repo_path, {"switch", "-c", name, start}, GitAccess::change);
}

GitResult<void> switch_force(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return ok;
  auto targets = switch_targets(repo_path, name);
  if (!targets) return fail(std::move(targets.error()));
  for (const auto& target : *targets)
    if (auto ok = refuse_work_in_the_way(repo_path, {.source = target}); !ok) return ok;
  return run_git_checked(repo_path, {"switch", "--force", name}, GitAccess::change);
}

GitResult<void> checkout_commit(const std::string& repo_path, const std::string& hash) {
  if (auto ok = refuse_option_like(hash, "commit hash"); !ok) return ok;
  // Unlike a switch, a checkout does not refuse a stopped operation itself.
  if (auto ok = refuse_while_stopped(repo_path, "checking out a commit"); !ok) return ok;
  // Without --detach and the trailing "--", a value naming a work-tree file
  // would restore that file from the index and throw its edits away.
  return run_git_checked(repo_path, {"checkout", "--detach", hash, "--"}, GitAccess::change);
}

GitResult<void> rename_branch(const std::string& repo_path, const std::string& old_name, const std::string& new_name) {
  if (auto ok = refuse_option_like(old_name, "branch name"); !ok) return ok;
  if (auto ok = refuse_option_like(new_name, "new branch name"); !ok) return ok;
  return run_git_checked(repo_path, {"branch", "-m", old_name, new_name}, GitAccess::change);
}

GitResult<void> delete_branch(const std::string& repo_path, const std::string& name, bool force) {
  if (auto ok = refuse_option_like(name, "branch name"); !ok) return ok;
  return run_git_checked(repo_path, {"branch", force ? "-D" : "-d", name}, GitAccess::change);
}

GitResult<void> set_tracking_branch(const std::string& repo_path, const std::string& branch,
                                    const std::string& upstream) {
  if (auto ok = refuse_option_like(branch, "branch name"); !ok) return ok;
  // Inside the joined argument git cannot read it as an option, but a
  // leading "-" is no upstream name either.
  if (auto ok = refuse_option_like(upstream, "upstream"); !ok) return ok;
  return run_git_checked(repo_path, {"branch", "--set-upstream-to=" + upstream, branch}, GitAccess::change);
}

}  // namespace bw
