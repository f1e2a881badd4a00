/*
 * Answers questions about folders, links and git metadata from the file system, mostly relative to
 * an already open descriptor, so renaming a path between two steps does not switch the folder
 * under inspection. The ".git" reader finds the git folder and hands it to a shared check of HEAD,
 * the common folder, objects and refs, which a folder read as a git folder itself enters directly.
 * Opening below a root first compares the canonical paths as text, then asks the kernel through
 * openat2 or walks component by component. One process-wide flag remembers which of the two to
 * use. Folder descriptors passed in as plain ints are borrowed and stay open.
 */
#include "core/git/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace bw {

bool exists_no_follow(const std::string& path, struct stat* st) {
  struct stat local {};
  return ::lstat(path.c_str(), st ? st : &local) == 0;
}

namespace {

GitError system_error(const std::string& what, int error) {
  return GitError::parse(what + ": " + std::string(std::strerror(error)));
}

// At most `limit` bytes of a file; empty when it cannot be opened or read.
// O_NONBLOCK: a FIFO put in a file's place cannot hold the check.
std::optional<std::string> read_small_file(int folder, const char* name, std::size_t limit) {
  UniqueFd fd(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text(limit, '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so it repeats until the limit or the end of the
  // file. A longer file is cut at `limit` without an error.
  while (got < limit) {
    ssize_t n = ::read(fd.get(), text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

bool is_git_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// HEAD as git accepts it: a link into "refs/", "ref: refs/..." or a hash.
bool valid_head_at(int git) {
  struct stat st {};
  if (::fstatat(git, "HEAD", &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char target[256];
    ssize_t n = ::readlinkat(git, "HEAD", target, sizeof target - 1);
    // readlinkat adds no NUL, so the length comes from `n`. Testing `n >= 5` first also keeps a
    // failure's -1 from being cast to a huge size.
    return n >= 5 && std::string_view(target, static_cast<std::size_t>(n)).starts_with("refs/");
  }
  auto head = read_small_file(git, "HEAD", 255);
  if (!head) return false;
  std::string_view text(*head);
  if (text.starts_with("ref:")) {
    text.remove_prefix(4);
    while (!text.empty() && is_git_space(text.front())) text.remove_prefix(1);
    if (text.starts_with("refs/")) return true;
    text = *head;
  }
  // Only the first 40 characters must be hex digits. What follows is not looked at, so a line end
  // or a longer hash passes.
  if (text.size() < 40) return false;
  for (char c : text.substr(0, 40))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A path git names from `base`: an absolute one as it stands.
std::string joined(const std::string& base, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  // The root is special so that "/" and "x" give "/x", not "//x". Nothing is normalized:
  // "/r/.git/worktrees/w" and "../.." give "/r/.git/worktrees/w/../..".
  return (base == "/" ? "" : base) + "/" + std::string(path);
}

// The folder open as `git` as git opens its git folder: a valid HEAD, then
// objects and refs in the common folder, which "commondir" names for a
// linked worktree's folder (relative to the git folder).
std::optional<GitFolders> git_folders_at(UniqueFd git, std::string git_path) {
  if (!git || !valid_head_at(git.get())) return std::nullopt;
  GitFolders found;
  struct stat st {};
  if (::fstatat(git.get(), "commondir", &st, 0) == 0) {
    auto named = read_small_file(git.get(), "commondir", 4096);
    // A "commondir" that exists but cannot be read refuses the folder; it is not taken for a git
    // folder without one.
    if (!named) return std::nullopt;
    const std::string line(without_line_end(*named));
    found.common.reset(::openat(git.get(), line.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!found.common) return std::nullopt;
    found.common_dir = joined(git_path, line);
  } else {
    // `git` is empty after this move, so the checks below go through `found.common`. `git_path` is
    // copied, as it is still needed for `git_dir`.
    found.common = std::move(git);
    found.common_dir = git_path;
  }
  if (::faccessat(found.common.get(), "objects", X_OK, 0) != 0 || ::faccessat(found.common.get(), "refs", X_OK, 0) != 0)
    return std::nullopt;
  found.git_dir = std::move(git_path);
  return found;
}

// Once set by a failed openat2, later calls in the process go straight to the walk.
std::atomic<bool> g_no_openat2{false};

// One component at a time, never following a link.
UniqueFd walk_beneath(UniqueFd fd, std::string_view rest, int& error) {
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string part(rest.substr(0, slash));
    // "a//b" yields "a", then an empty part that is skipped, then "b". Without a slash left, the
    // whole rest is the last part.
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty()) continue;
    UniqueFd next(::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // Saved at once, because the fstatat below may overwrite errno.
      error = errno;
      // O_PATH with O_NOFOLLOW opens a link itself, and O_DIRECTORY then says
      // ENOTDIR: name it as the link it is.
      struct stat st {};
      if (error == ENOTDIR && ::fstatat(fd.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = ELOOP;
      return UniqueFd();
    }
    fd = std::move(next);
  }
  return fd;
}

}  // namespace

void use_folder_walk_for_test(bool walk) { g_no_openat2 = walk; }

UniqueFd open_folder_beneath(const std::string& root, const std::string& folder, int& error) {
  // EXDEV is also what openat2 reports when a path would leave its root, so callers see one code
  // for both.
  if (!path_lies_under(folder, root)) {
    error = EXDEV;
    return UniqueFd();
  }
  UniqueFd top(::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top) {
    error = errno;
    return top;
  }
  // The rest must be relative, since RESOLVE_BENEATH refuses absolute paths: root "/a" and folder
  // "/a/b/c" leave "/b/c", then "b/c". An empty rest means the root itself was asked for.
  std::string rest = folder.substr(root == "/" ? 1 : root.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return top;
  if (!g_no_openat2) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, top.get(), rest.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // No openat2 here (an old kernel, or a sandbox that filters it).
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EINVAL) {
      error = errno;
      return UniqueFd();
    }
    g_no_openat2 = true;
  }
  return walk_beneath(std::move(top), rest, error);
}

GitResult<std::vector<std::string>> folder_names(int folder) {
  // Opening "." gives a readable descriptor with its own read position, so `folder` may be an
  // O_PATH one and repeated listings each start at the beginning.
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(system_error("could not list a folder", errno));
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::fdopendir(fd));
  if (!dir) {
    // fdopendir takes over `fd` only on success, so a failure must close it here, after saving
    // errno from being overwritten by close.
    int error = errno;
    ::close(fd);
    return fail(system_error("could not list a folder", error));
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error. Only an errno cleared before each call
    // tells them apart.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail(system_error("could not list a folder", errno));
      break;
    }
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::string canonical_path(const std::string& path, int& error) {
  // With a null buffer realpath allocates the result by malloc, so it must be released with free.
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
  // With folder "/a", index 2 decides: "/a/b" has '/' there and passes, "/ab" has 'b' and fails.
  // "/" is handled above because its slash is already part of the prefix.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

DotGit read_dot_git(int folder, const std::string& path, GitFolders* found) {
  struct stat st {};
  // Followed, as git follows a ".git" link.
  if (::fstatat(folder, ".git", &st, 0) != 0) return DotGit::none;
  std::optional<GitFolders> folders;
  if (S_ISDIR(st.st_mode)) {
    folders =
        git_folders_at(UniqueFd(::openat(folder, ".git", O_PATH | O_DIRECTORY | O_CLOEXEC)), joined(path, ".git"));
  } else {
    if (!S_ISREG(st.st_mode)) return DotGit::none;
    if (st.st_size > (1 << 20)) return DotGit::none;  // git reads no larger ".git" file
    auto text = read_small_file(folder, ".git", static_cast<std::size_t>(st.st_size));
    // A size other than the one fstatat gave means the text may be incomplete, so it is reported
    // as unreadable and not parsed.
    if (!text || text->size() != static_cast<std::size_t>(st.st_size)) return DotGit::unreadable;
    if (!text->starts_with("gitdir: ")) return DotGit::none;
    const std::string named(without_line_end(std::string_view(*text).substr(8)));
    if (named.empty()) return DotGit::none;
    // A relative path is read from the folder holding the ".git" file.
    folders = git_folders_at(UniqueFd(::openat(folder, named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                             joined(path, named));
  }
  if (!folders) return DotGit::none;
  // `found` is written only for a repository; on any other result the caller's value stays as it
  // was.
  if (found) *found = std::move(*folders);
  return DotGit::repository;
}

std::optional<GitFolders> read_git_folder(int folder, const std::string& path) {
  // The check takes ownership of its descriptor, so it gets a fresh one and the caller's `folder`
  // stays open.
  return git_folders_at(UniqueFd(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)), path);
}

// The empty path only affects the spelled folder names, which are dropped here; the lookups use
// the descriptor.
bool holds_repository(int folder) { return read_dot_git(folder, {}) != DotGit::none; }

std::string file_identity(int fd) {
  struct stat st {};
  // Two failures both give an empty text, so a caller must rule out empty before taking equal
  // results for the same file.
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool exists_at(int folder, const std::string& name, struct stat* st) {
  struct stat local {};
  return ::fstatat(folder, name.c_str(), st ? st : &local, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace bw
