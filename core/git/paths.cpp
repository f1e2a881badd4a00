#include "core/git/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

GitError system_error(const std::string& what, int error) {
  return GitError::parse(what + ": " + std::string(std::strerror(error)));
}

// Where an open descriptor really is; empty when the system cannot say.
std::string descriptor_path(int fd) {
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool is_git_folder_name(std::string_view part) {
  return part.size() == 4 && part[0] == '.' && (part[1] | 0x20) == 'g' && (part[2] | 0x20) == 'i' &&
         (part[3] | 0x20) == 't';
}

// Opens `folder` (canonical, under `root`) as a path descriptor and checks the
// opened folder is still that one: a link put in its place in between fails.
GitResult<UniqueFd> open_checked_folder(const std::string& folder, const std::string& root) {
  UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return fail(system_error("could not open " + folder, errno));
  std::string real = descriptor_path(fd.get());
  if (real.empty() || !path_lies_under(real, root))
    return fail(GitError::parse("refusing to access a path outside the repository"));
  return fd;
}

}  // namespace

std::string canonical_path(const std::string& path, int& error) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    error = errno;
    return {};
  }
  return resolved.get();
}

bool path_lies_under(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

GitResult<std::string> repo_root(const std::string& repo_path) {
  auto out = run_git_stdout(repo_path, {"rev-parse", "--show-toplevel"}, GitAccess::read);
  if (!out) return out;
  // Only the line end git prints goes: a folder name may end in a space.
  std::string top = std::move(*out);
  if (!top.empty() && top.back() == '\n') top.pop_back();
  int error = 0;
  std::string root = canonical_path(top, error);
  if (root.empty())
    return fail(GitError::parse("could not resolve repository root: " + std::string(std::strerror(error))));
  return root;
}

GitResult<void> validate_repo_relative_path(const std::string& relative) {
  if (is_blank(relative)) return fail(GitError::parse("empty repository path"));
  if (relative.find('\0') != std::string::npos) return fail(GitError::parse("paths must not hold a NUL character"));
  if (relative.front() == '/') return fail(GitError::parse("absolute paths are not allowed here"));
  std::string_view rest(relative);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") return fail(GitError::parse("paths must stay inside the repository"));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {};
}

GitResult<void> refuse_git_dir_path(std::string_view path) {
  while (true) {
    std::size_t slash = path.find('/');
    if (is_git_folder_name(path.substr(0, slash)))
      return fail(GitError::parse("refusing to modify the .git directory"));
    if (slash == std::string_view::npos) return {};
    path.remove_prefix(slash + 1);
  }
}

GitResult<void> validate_repo_write_path(const std::string& relative) {
  if (auto ok = validate_repo_relative_path(relative); !ok) return ok;
  return refuse_git_dir_path(relative);
}

GitResult<RepoEntryParent> open_repo_parent(const std::string& repo_path, const std::string& relative) {
  namespace fs = std::filesystem;
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  auto root = repo_root(repo_path);
  if (!root) return fail(std::move(root.error()));
  fs::path entry = fs::path(relative).lexically_normal();
  if (!entry.has_filename() && entry.has_parent_path()) entry = entry.parent_path();
  std::string name = entry.filename().native();
  if (name.empty() || name == "." || name == "..")
    return fail(GitError::parse("not a file of the repository: " + relative));

  // The parent as the file system resolves it: a committed link to a folder
  // elsewhere must not carry the action out of the work tree.
  int error = 0;
  std::string parent = canonical_path(*root + "/" + entry.parent_path().native(), error);
  if (parent.empty()) return fail(system_error("could not open " + relative, error));
  if (!path_lies_under(parent, *root)) return fail(GitError::parse("refusing to access a path outside the repository"));
  auto folder = open_checked_folder(parent, *root);
  if (!folder) return fail(std::move(folder.error()));
  return RepoEntryParent{std::move(*folder), std::move(name)};
}

GitResult<UniqueFd> open_repo_file(const std::string& repo_path, const std::string& relative, int flags,
                                   bool& missing) {
  missing = false;
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  auto root = repo_root(repo_path);
  if (!root) return fail(std::move(root.error()));
  int error = 0;
  std::string resolved = canonical_path(*root + "/" + relative, error);
  if (resolved.empty()) {
    if (error == ENOENT || error == ENOTDIR) missing = true;
    return fail(system_error("could not resolve repository path", error));
  }
  if (resolved == *root || !path_lies_under(resolved, *root))
    return fail(GitError::parse("refusing to access a path outside the repository"));
  const std::size_t slash = resolved.rfind('/');
  auto folder = open_checked_folder(slash == 0 ? std::string("/") : resolved.substr(0, slash), *root);
  if (!folder) return fail(std::move(folder.error()));
  // The resolved name holds no link; one that appears there since is refused.
  UniqueFd fd(::openat(folder->get(), resolved.c_str() + slash + 1, flags | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) missing = true;
    return fail(system_error("could not open " + relative, errno));
  }
  return fd;
}

GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative) {
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  auto root = repo_root(repo_path);
  if (!root) return root;
  return *root + "/" + relative;
}

GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative) {
  auto root = repo_root(repo_path);
  if (!root) return root;
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  int error = 0;
  std::string resolved = canonical_path(*root + "/" + relative, error);
  if (resolved.empty()) {
    return fail(GitError::parse("could not resolve repository path: " + std::string(std::strerror(error))));
  }
  if (!path_lies_under(resolved, *root))
    return fail(GitError::parse("refusing to access a path outside the repository"));
  return resolved;
}

}  // namespace bw
