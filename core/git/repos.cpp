#include "core/git/repos.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/git/classify.hpp"
#include "core/git/runner.hpp"
#include "core/git/siphash.hpp"
#include "core/git/text.hpp"

namespace bw {

std::string repo_id(std::string_view path) {
  std::string bytes(path);
  bytes.push_back('\xff');
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(siphash13(bytes)));
  return hex;
}

std::string repo_display_name(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return std::string(last.empty() ? path : last);
}

std::string clone_folder_name(std::string_view url) {
  std::string_view name = trim_unicode(url);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  // Also split at ":" so an scp-style address ("host:repo.git") names the
  // folder as the clone dialog previews it.
  std::size_t cut = name.find_last_of("/:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  while (name.size() >= 4 && name.substr(name.size() - 4) == ".git") name.remove_suffix(4);
  return name.empty() ? std::string("repository") : std::string(name);
}

namespace {

// An empty or relative folder would make git run in the program's own
// working folder, a place the user never chose. The runner refuses it for
// every run; a clone checks first because it looks at the folder itself.
bool is_absolute_folder(const std::string& path) { return !path.empty() && path.front() == '/'; }

GitError not_absolute() { return GitError::parse(std::string(kNotAbsoluteFolder)); }

}  // namespace

GitResult<Repo> repo_from_folder(const std::string& path) {
  auto inside = run_git_raw(path, {"rev-parse", "--is-inside-work-tree"}, GitAccess::read);
  if (!inside) return fail(std::move(inside.error()));
  if (inside->code != 0) {
    // A repository git refuses to open for its owner is a repository: say why.
    if (lower_for_search(inside->stderr_text).find("dubious ownership") != std::string::npos)
      return fail(classify_git_failure(inside->stdout_text, inside->stderr_text, inside->code));
    return fail(GitError::not_a_repo(path));
  }
  if (trim_unicode(inside->stdout_text) != "true") return fail(GitError::not_a_repo(path));

  auto top = run_git_stdout(path, {"rev-parse", "--show-toplevel"}, GitAccess::read);
  if (!top) return fail(std::move(top.error()));
  // Only the line end git adds goes: a name may end in a blank.
  std::string root = std::move(*top);
  if (!root.empty() && root.back() == '\n') root.pop_back();

  Repo repo;
  repo.id = repo_id(root);
  repo.display_name = repo_display_name(root);
  repo.path = std::move(root);
  return repo;
}

GitResult<Repo> clone_into_folder(const std::string& url, const std::string& dest_parent) {
  if (!is_absolute_folder(dest_parent)) return fail(not_absolute());
  const std::string name = clone_folder_name(url);
  const std::filesystem::path dest = std::filesystem::path(dest_parent) / name;
  struct stat info {};
  if (::lstat(dest.c_str(), &info) == 0) {
    return fail(GitError::git(1, "A folder named \"" + name + "\" already exists here. Choose another location."));
  }
  auto cloned = run_git(dest_parent, {"clone", "--", url, name}, GitAccess::change);
  if (!cloned) return fail(std::move(cloned.error()));
  return repo_from_folder(decode_utf8_lossy(dest.string()));
}

GitResult<Repo> init_in_folder(const std::string& path) {
  auto made = run_git(path, {"init"}, GitAccess::change);
  if (!made) return fail(std::move(made.error()));
  return repo_from_folder(path);
}

}  // namespace bw
