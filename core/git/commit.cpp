/*
 * Commits or amends through git and tells whether HEAD is already contained in its upstream; the
 * two functions work independently of each other.
 */
#include "core/git/commit.hpp"

#include "core/git/runner.hpp"
#include "core/git/tempfile.hpp"
#include "core/git/text.hpp"

namespace bw {

GitResult<CommitResult> make_commit(const std::string& repo_path, const std::string& message, bool amend) {
  GitResult<GitOutput> out;
  if (!is_blank(message)) {
    // Declared in this block so that the file object outlives the run_git call, during which git
    // reads the message from its path.
    auto file = TempFile::create(message);
    if (!file) return fail(std::move(file.error()));
    std::vector<std::string> args{"commit", "-F", file->path()};
    if (amend) args.emplace_back("--amend");
    out = run_git(repo_path, args, GitAccess::change);
  } else if (amend) {
    out = run_git(repo_path, {"commit", "--amend", "--no-edit"}, GitAccess::change);
  } else {
    return fail(GitError::parse("Commit message is empty."));
  }
  if (!out) return fail(std::move(out.error()));
  return CommitResult{std::string(trim_unicode(out->stdout_text))};
}

GitResult<bool> head_in_upstream(const std::string& repo_path) {
  auto out = run_git_raw(repo_path, {"merge-base", "--is-ancestor", "HEAD", "@{u}"}, GitAccess::read);
  if (!out) return fail(std::move(out.error()));
  // Git answers 1 for "not an ancestor" and another nonzero code when a revision cannot be
  // resolved; both become false.
  return out->code == 0;
}

}  // namespace bw
