#include "core/git/paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// The canonical form: absolute, every link resolved. Empty with errno set
// when the path does not exist or cannot be read.
std::string canonical(const std::string& path, int& error) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    error = errno;
    return {};
  }
  return resolved.get();
}

}  // namespace

bool path_lies_under(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

GitResult<std::string> repo_root(const std::string& repo_path) {
  auto out = git_read_stdout(repo_path, {"rev-parse", "--show-toplevel"});
  if (!out) return out;
  // Only the line end git prints goes: a folder name may end in a space.
  std::string top = std::move(*out);
  if (!top.empty() && top.back() == '\n') top.pop_back();
  int error = 0;
  std::string root = canonical(top, error);
  if (root.empty()) return fail(GitError::parse("could not resolve repository root: " + std::string(std::strerror(error))));
  return root;
}

GitResult<void> validate_repo_relative_path(const std::string& relative) {
  if (is_blank(relative)) return fail(GitError::parse("empty repository path"));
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
  std::string resolved = canonical(*root + "/" + relative, error);
  if (resolved.empty()) {
    return fail(GitError::parse("could not resolve repository path: " + std::string(std::strerror(error))));
  }
  if (!path_lies_under(resolved, *root)) return fail(GitError::parse("refusing to access a path outside the repository"));
  return resolved;
}

}  // namespace bw
