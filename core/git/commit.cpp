#include "core/git/commit.hpp"

#include "core/git/runner.hpp"
#include "core/git/tempfile.hpp"
#include "core/git/text.hpp"

namespace bw {

GitResult<CommitResult> make_commit(const std::string& repo_path, const std::string& message, bool amend) {
  GitResult<GitOutput> out;
  if (!is_blank(message)) {
    auto file = TempFile::create(message);
    if (!file) return fail(std::move(file.error()));
    std::vector<std::string> args{"commit", "-F", file->path()};
    if (amend) args.emplace_back("--amend");
    out = git_change(repo_path, args);
  } else if (amend) {
    out = git_change(repo_path, {"commit", "--amend", "--no-edit"});
  } else {
    return fail(GitError::parse("Commit message is empty."));
  }
  if (!out) return fail(std::move(out.error()));
  return CommitResult{std::string(trim_unicode(out->stdout_text))};
}

GitResult<bool> head_in_upstream(const std::string& repo_path) {
  auto out = git_read_raw(repo_path, {"merge-base", "--is-ancestor", "HEAD", "@{u}"});
  if (!out) return fail(std::move(out.error()));
  return out->code == 0;
}

}  // namespace bw
