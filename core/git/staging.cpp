#include "core/git/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/git/classify.hpp"
#include "core/git/head.hpp"
#include "core/git/operations.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/tempfile.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// Runs a changing git command that names paths; the global flag makes every
// pathspec literal, so "*.c" or "[id].ts" names that file alone.
GitResult<void> run_on_paths(const std::string& repo_path, std::vector<std::string> args) {
  args.insert(args.begin(), "--literal-pathspecs");
  return run_git_checked(repo_path, args, GitAccess::change);
}

}  // namespace

GitResult<void> stage_in_index(const std::string& repo_path, const std::string& path, bool force) {
  if (auto ok = validate_repo_write_path(path); !ok) return ok;
  if (auto joined = join_repo_path(repo_path, path); !joined) return fail(std::move(joined.error()));
  if (force) return run_on_paths(repo_path, {"add", "-f", "--", path});
  return run_on_paths(repo_path, {"add", "--", path});
}

GitResult<void> unstage_in_index(const std::string& repo_path, const std::string& path) {
  if (auto ok = validate_repo_write_path(path); !ok) return ok;
  if (auto joined = join_repo_path(repo_path, path); !joined) return fail(std::move(joined.error()));
  auto restored = run_git_raw(repo_path, {"--literal-pathspecs", "restore", "--staged", "--", path}, GitAccess::change);
  if (!restored) return fail(std::move(restored.error()));
  if (restored->code == 0) return {};
  // Before the first commit there is no HEAD to restore from: unstaging means
  // dropping the path from the index (the file itself stays).
  auto head = head_exists(repo_path);
  if (!head) return fail(std::move(head.error()));
  if (!*head) return run_on_paths(repo_path, {"rm", "--cached", "-r", "-f", "-q", "--", path});
  return fail(classify_git_failure(restored->stdout_text, restored->stderr_text, restored->code));
}

GitResult<void> discard_path_change(const std::string& repo_path, const std::string& path, bool untracked) {
  // The text checks first, as for staging: a bad path runs no git.
  if (auto ok = validate_repo_write_path(path); !ok) return ok;
  auto checked = check_entry_path(repo_path, path);
  if (!checked) return fail(std::move(checked.error()));
  if (untracked) {
    if (checked->parts.empty()) return fail(top_folder_error());
    auto entry = open_entry(*checked, checked->parts, false);
    if (!entry && !is_missing_error(entry.error())) return fail(std::move(entry.error()));
    // unlinkat removes a file or a link itself, and refuses a folder; it acts
    // in the folder that was checked, whatever the path names by now.
    const int error = !entry ? ENOENT : ::unlinkat(entry->folder.get(), entry->name.c_str(), 0) == 0 ? 0 : errno;
    if (error == 0) return {};
    return fail(GitError::parse("could not delete " + path + ": " + std::system_category().message(error)));
  }
  // git's restore puts the index's files back over untracked ones in their way.
  if (auto ok = refuse_work_in_the_way(repo_path, {.path = checked->normal}); !ok) return ok;
  struct stat st {};
  std::vector<std::string> submodules;
  if (::lstat((checked->root + "/" + checked->normal).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    auto listed =
        run_git_stdout(repo_path, {"--literal-pathspecs", "ls-files", "-s", "-z", "--", path}, GitAccess::read);
    if (!listed) return fail(std::move(listed.error()));
    submodules = listed_submodules(*listed);
  }
  if (auto ok = run_on_paths(repo_path, {"restore", "--", path}); !ok) return ok;
  return refuse_submodule_changes_left(repo_path, submodules);
}

GitResult<void> discard_all_changes(const std::string& repo_path) {
  // Its hard reset would end a stopped merge, pick or revert without a word,
  // and take a rebase's staged resolution.
  if (auto ok = refuse_while_stopped(repo_path, "discarding all changes"); !ok) return ok;
  auto head = head_exists(repo_path);
  if (!head) return fail(std::move(head.error()));
  // The reset would take what stands in its way before the clean, which
  // keeps ignored files, ever sees it; untracked ones are the clean's to go.
  if (*head)
    if (auto ok = refuse_work_in_the_way(repo_path, {.source = "HEAD", .untracked_go = true}); !ok) return ok;
  auto reset = *head ? run_git_checked(repo_path, {"reset", "--hard", "HEAD", "--"}, GitAccess::change)
                     : run_git_checked(repo_path, {"read-tree", "--empty"}, GitAccess::change);
  if (!reset) return reset;
  return run_git_checked(repo_path, {"clean", "-fd"}, GitAccess::change);
}

GitResult<void> apply_patch_text(const std::string& repo_path, const std::string& patch, bool cached, bool reverse) {
  if (is_blank(patch)) return fail(GitError::parse("nothing to apply"));
  auto file = TempFile::create(patch);
  if (!file) return fail(std::move(file.error()));
  std::vector<std::string> args{"apply", "--recount"};
  if (cached) args.emplace_back("--cached");
  if (reverse) args.emplace_back("--reverse");
  args.emplace_back("--");
  args.push_back(file->path());
  auto out = run_git_raw(repo_path, args, GitAccess::change);
  if (!out) return fail(std::move(out.error()));
  if (out->code == 0) return {};
  std::string_view reason = trim_unicode(out->stderr_text);
  return fail(GitError::parse(reason.empty() ? std::string("could not apply that change") : std::string(reason)));
}

}  // namespace bw
