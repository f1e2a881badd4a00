#include "core/git/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/git/classify.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

namespace fs = std::filesystem;

GitError io_error(int error) { return GitError::parse(std::strerror(error)); }
GitError io_error(const std::error_code& ec) { return GitError::parse(ec.message()); }
GitError destination_error(int error) {
  return GitError::parse("could not resolve destination folder: " + std::string(std::strerror(error)));
}

std::string quoted(const std::string& path, std::string_view rest) { return "'" + path + "' " + std::string(rest); }

// The plain names of a relative path; "" and "." parts dropped.
std::vector<std::string> components(std::string_view relative) {
  std::vector<std::string> parts;
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return parts;
}

bool exists_no_follow(const std::string& path, struct stat* st = nullptr) {
  struct stat local {};
  return ::lstat(path.c_str(), st ? st : &local) == 0;
}

// The deepest existing ancestor of root/parts, canonical, with the rest
// appended. A link counts as existing whether or not it resolves, so a
// dangling link cannot let a later mkdir land wherever it points.
GitResult<std::string> resolve_parts(const std::string& root, const std::vector<std::string>& parts) {
  std::size_t existing = parts.size();
  std::string candidate;
  for (;; --existing) {
    candidate = root;
    for (std::size_t i = 0; i < existing; ++i) candidate += "/" + parts[i];
    if (existing == 0 || exists_no_follow(candidate)) break;
  }
  int error = 0;
  std::string resolved = canonical_path(candidate, error);
  if (resolved.empty()) return fail(destination_error(error));
  if (!path_lies_under(resolved, root)) return fail(GitError::parse("refusing to write outside the repository"));
  // A link inside the work tree may lead into some .git folder.
  if (auto ok = refuse_git_dir_path(std::string_view(resolved).substr(root.size())); !ok) return fail(ok.error());
  for (std::size_t i = existing; i < parts.size(); ++i) resolved += "/" + parts[i];
  return resolved;
}

// Top folders that git confirmed, so a save does not pay a git run (most of
// its time). Only a folder that is its own top (the page sends those) is
// kept, and only while it still holds a ".git".
std::mutex g_roots_mutex;
std::unordered_set<std::string> g_known_roots;

GitResult<std::string> write_root(const std::string& repo_path) {
  int error = 0;
  std::string here = canonical_path(repo_path, error);
  const bool marked = !here.empty() && exists_no_follow(here + "/.git");
  if (marked) {
    std::lock_guard lock(g_roots_mutex);
    if (g_known_roots.contains(here)) return here;
  }
  auto root = repo_root(repo_path);
  std::lock_guard lock(g_roots_mutex);
  if (!root) {
    g_known_roots.erase(here);
    return root;
  }
  if (marked && *root == here) {
    if (g_known_roots.size() >= 256) g_known_roots.clear();
    g_known_roots.insert(here);
  }
  return root;
}

struct Checked {
  std::string root;
  std::vector<std::string> parts;
};

GitResult<Checked> check_relative(const std::string& repo_path, const std::string& relative) {
  auto root = write_root(repo_path);
  if (!root) return fail(root.error());
  if (auto ok = validate_repo_write_path(relative); !ok) return fail(ok.error());
  return Checked{std::move(*root), components(relative)};
}

GitResult<std::string> resolve_entry(const Checked& c, const std::string& relative, bool allow_root) {
  if (c.parts.empty()) {
    if (allow_root) return c.root;
    (void)relative;
    return fail(GitError::parse("refusing to change the top folder of the work tree"));
  }
  std::vector<std::string> parent(c.parts.begin(), c.parts.end() - 1);
  auto folder = resolve_parts(c.root, parent);
  if (!folder) return folder;
  return *folder + "/" + c.parts.back();
}

GitResult<std::string> resolve_entry_checked(const std::string& repo_path, const std::string& relative,
                                             bool allow_root) {
  auto c = check_relative(repo_path, relative);
  if (!c) return fail(c.error());
  return resolve_entry(*c, relative, allow_root);
}

std::pair<std::string, std::string> split_last(const std::string& absolute) {
  std::size_t slash = absolute.rfind('/');
  return {absolute.substr(0, slash == 0 ? 1 : slash), absolute.substr(slash + 1)};
}

GitResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A new temporary sibling of `name` in `dir`: never an existing file, so a
// link or file already named like it cannot take the write.
GitResult<std::pair<int, std::string>> create_temp_sibling(int dir, const std::string& name, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  std::string temp = name + std::string(kTempSuffix);
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return fail(io_error(errno));
    temp = name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(kTempSuffix);
  }
  return fail(io_error(EEXIST));
}

GitResult<void> copy_file_contents(const std::string& from, const std::string& to, mode_t mode) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.get() < 0) return fail(io_error(errno));
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
  if (out.get() < 0) return fail(io_error(errno));
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error(errno));
    }
    if (n == 0) break;
    if (auto ok = write_all(out.get(), {buffer.data(), static_cast<std::size_t>(n)}); !ok) return ok;
  }
  ::fchmod(out.get(), mode & 07777);  // the umask narrowed the create
  if (out.close_checked() != 0) return fail(io_error(errno));
  return {};
}

// Copies an entry as it stands: a link as a link (never what it points to),
// a folder with its content, a regular file with its permissions. Sockets,
// FIFOs and devices inside a folder are left out: reading them would block
// or copy nothing meaningful.
GitResult<void> copy_entry(const std::string& from, const std::string& to, bool top) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(io_error(errno));
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return fail(io_error(errno));
    target.resize(static_cast<std::size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return fail(io_error(errno));
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return fail(io_error(ec));
    struct CloseDir {
      void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(from.c_str()));
    if (!dir) return fail(io_error(errno));
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0) return fail(io_error(errno));
        break;
      }
      std::string_view entry_name(entry->d_name);
      if (entry_name == "." || entry_name == "..") continue;
      if (auto ok = copy_entry(from + "/" + entry->d_name, to + "/" + entry->d_name, false); !ok) return ok;
    }
    return {};
  }
  if (S_ISREG(st.st_mode)) return copy_file_contents(from, to, st.st_mode);
  if (top) return fail(GitError::parse("that path is not a regular file"));
  return {};
}

void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

bool is_real_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

GitResult<void> remove_tracked(const std::string& repo_path, const std::string& relative, const std::string& target,
                               bool only_folders) {
  auto removed =
      run_git_checked(repo_path, {"--literal-pathspecs", "rm", "-r", "--force", "--", relative}, GitAccess::change);
  if (!removed) return removed;
  // Git leaves untracked and ignored files, and so their folder.
  if (only_folders ? is_real_folder(target) : exists_no_follow(target)) remove_quietly(target);
  return {};
}

}  // namespace

GitResult<std::string> resolve_for_write(const std::string& repo_path, const std::string& relative) {
  auto c = check_relative(repo_path, relative);
  if (!c) return fail(c.error());
  return resolve_parts(c->root, c->parts);
}

GitResult<std::string> resolve_entry_for_write(const std::string& repo_path, const std::string& relative,
                                               bool allow_root) {
  return resolve_entry_checked(repo_path, relative, allow_root);
}

bool is_tracked(const std::string& repo_path, const std::string& relative) {
  auto out =
      run_git_raw(repo_path, {"--literal-pathspecs", "ls-files", "--error-unmatch", "--", relative}, GitAccess::read);
  return out && out->code == 0;
}

bool has_tracked_below(const std::string& repo_path, const std::string& relative) {
  auto out = run_git_raw(repo_path, {"--literal-pathspecs", "ls-files", "--", relative}, GitAccess::read);
  return out && out->code == 0 && !is_blank(out->stdout_text);
}

bool path_is_tracked(const std::string& repo_path, const std::string& relative) {
  return is_tracked(repo_path, relative) || has_tracked_below(repo_path, relative);
}

std::string copy_candidate(std::string_view relative, int n) {
  std::size_t slash = relative.rfind('/');
  std::string_view parent = slash == std::string_view::npos ? std::string_view{} : relative.substr(0, slash);
  std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  std::string stem(name);
  std::optional<std::string> ext;
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    stem = std::string(name.substr(0, dot));
    ext = std::string(name.substr(dot + 1));
  }
  if (name.empty()) stem = "copy";
  std::string base = stem + (n == 1 ? " copy" : " copy " + std::to_string(n));
  if (ext) base += "." + *ext;
  return parent.empty() ? base : std::string(parent) + "/" + base;
}

GitResult<void> write_file_atomically(const std::string& repo_path, const std::string& relative,
                                      std::string_view content) {
  if (content.size() > SAVE_SIZE_LIMIT) return fail(GitError::parse("file is too large to save"));
  auto target = resolve_for_write(repo_path, relative);
  if (!target) return fail(target.error());
  auto [folder, name] = split_last(*target);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(io_error(errno));

  struct stat st {};
  const bool existed = ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISDIR(st.st_mode)) return fail(GitError::parse("that path is a folder"));

  auto temp = create_temp_sibling(dir.get(), name, 0666);
  if (!temp) return fail(temp.error());
  UniqueFd out(temp->first);
  const std::string& temp_name = temp->second;
  auto discard = [&](GitError error) -> GitResult<void> {
    out.reset();
    ::unlinkat(dir.get(), temp_name.c_str(), 0);
    return fail(std::move(error));
  };
  if (auto ok = write_all(out.get(), content); !ok) return discard(ok.error());
  if (existed && S_ISREG(st.st_mode)) ::fchmod(out.get(), st.st_mode & 07777);
  if (::fsync(out.get()) != 0) return discard(io_error(errno));
  if (out.close_checked() != 0) return discard(io_error(errno));
  if (::renameat(dir.get(), temp_name.c_str(), dir.get(), name.c_str()) != 0) return discard(io_error(errno));
  return {};
}

GitResult<void> make_empty_file(const std::string& repo_path, const std::string& relative) {
  auto target = resolve_entry_checked(repo_path, relative, true);
  if (!target) return fail(target.error());
  if (exists_no_follow(*target)) return fail(GitError::parse(quoted(relative, "already exists")));
  UniqueFd fd(::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return fail(GitError::parse(quoted(relative, "already exists")));
    return fail(io_error(errno));
  }
  return {};
}

GitResult<void> make_folder(const std::string& repo_path, const std::string& relative) {
  auto target = resolve_entry_checked(repo_path, relative, true);
  if (!target) return fail(target.error());
  if (exists_no_follow(*target)) return fail(GitError::parse(quoted(relative, "already exists")));
  std::error_code ec;
  fs::create_directories(*target, ec);
  if (ec) return fail(io_error(ec));
  return {};
}

GitResult<void> move_path(const std::string& repo_path, const std::string& from, const std::string& to) {
  auto source = resolve_entry_checked(repo_path, from, false);
  if (!source) return fail(source.error());
  auto destination = resolve_entry_checked(repo_path, to, false);
  if (!destination) return fail(destination.error());
  if (!exists_no_follow(*source)) return fail(GitError::parse(quoted(from, "no longer exists")));
  if (exists_no_follow(*destination)) return fail(GitError::parse(quoted(to, "already exists")));
  std::error_code ec;
  fs::create_directories(split_last(*destination).first, ec);
  if (ec) return fail(io_error(ec));
  if (path_is_tracked(repo_path, from))
    return run_git_checked(repo_path, {"--literal-pathspecs", "mv", "--", from, to}, GitAccess::change);
  if (::rename(source->c_str(), destination->c_str()) != 0) return fail(io_error(errno));
  return {};
}

GitResult<void> remove_path(const std::string& repo_path, const std::string& relative) {
  auto target = resolve_entry_checked(repo_path, relative, false);
  if (!target) return fail(target.error());
  if (!exists_no_follow(*target)) return fail(GitError::parse(quoted(relative, "no longer exists")));
  if (path_is_tracked(repo_path, relative)) return remove_tracked(repo_path, relative, *target, true);
  std::error_code ec;
  fs::remove_all(*target, ec);
  if (ec) return fail(io_error(ec));
  return {};
}

GitResult<std::string> copy_to_free_name(const std::string& repo_path, const std::string& relative) {
  auto source = resolve_entry_checked(repo_path, relative, false);
  if (!source) return fail(source.error());
  if (!exists_no_follow(*source)) return fail(GitError::parse(quoted(relative, "no longer exists")));
  auto root = write_root(repo_path);
  if (!root) return fail(root.error());
  // One root for all candidates: up to 499 names are tried.
  for (int n = 1; n <= COPY_NAME_LIMIT; ++n) {
    std::string candidate = copy_candidate(relative, n);
    if (auto ok = validate_repo_write_path(candidate); !ok) return fail(ok.error());
    auto target = resolve_entry(Checked{*root, components(candidate)}, candidate, false);
    if (!target) return fail(target.error());
    if (exists_no_follow(*target)) continue;
    if (auto ok = copy_entry(*source, *target, true); !ok) return fail(ok.error());
    return candidate;
  }
  return fail(GitError::parse("could not find a free copy name"));
}

GitResult<RestoreOutcome> restore_path_to_head(const std::string& repo_path, const std::string& relative) {
  if (auto ok = validate_repo_write_path(relative); !ok) return fail(ok.error());
  if (components(relative).empty()) return fail(GitError::parse("refusing to change the top folder of the work tree"));

  auto listed = run_git_raw(repo_path, {"--literal-pathspecs", "ls-tree", "-r", "--name-only", "HEAD", "--", relative},
                            GitAccess::read);
  if (!listed) return fail(listed.error());
  if (listed->code != 0) {
    // Only a repository without any commit lacks the path for sure; any
    // other failure deletes nothing.
    auto head = run_git_raw(repo_path, {"rev-parse", "--verify", "--quiet", "HEAD"}, GitAccess::read);
    if (!head) return fail(head.error());
    const bool unborn = head->code == 1 && is_blank(head->stdout_text);
    if (!unborn) return fail(classify_git_failure(listed->stdout_text, listed->stderr_text, listed->code));
  } else if (!is_blank(listed->stdout_text)) {
    auto restored = run_git_checked(
        repo_path, {"--literal-pathspecs", "restore", "--source=HEAD", "--staged", "--worktree", "--", relative},
        GitAccess::change);
    if (!restored) return fail(restored.error());
    return RestoreOutcome{RestoreAction::restored};
  }

  auto target = resolve_entry_checked(repo_path, relative, false);
  if (!target) return fail(target.error());
  if (path_is_tracked(repo_path, relative)) {
    if (auto ok = remove_tracked(repo_path, relative, *target, false); !ok) return fail(ok.error());
    return RestoreOutcome{RestoreAction::removed};
  }
  if (!exists_no_follow(*target)) return fail(GitError::parse(quoted(relative, "no longer exists")));
  std::error_code ec;
  fs::remove_all(*target, ec);
  if (ec) return fail(io_error(ec));
  return RestoreOutcome{RestoreAction::removed};
}

}  // namespace bw
