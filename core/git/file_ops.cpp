#include "core/git/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "core/git/classify.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"
#include "core/git/tracked_changes.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

namespace {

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
// link or file already named like it cannot take the write. A name too long
// to carry the suffix gets a short one of its own in the same folder.
GitResult<std::pair<int, std::string>> create_temp_sibling(int dir, const std::string& name, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string unique = std::to_string(::getpid()) + "-";
  const bool fits = name.size() + kTempSuffix.size() <= NAME_MAX;
  std::string temp = fits ? name + std::string(kTempSuffix) : "." + unique + "0" + std::string(kTempSuffix);
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST && errno != ENAMETOOLONG) return fail(io_error(errno));
    std::string numbered = unique + std::to_string(counter++) + std::string(kTempSuffix);
    temp = name.size() + 1 + numbered.size() <= NAME_MAX ? name + "." + numbered : "." + numbered;
  }
  return fail(io_error(EEXIST));
}

// Removes an entry and everything below it, never following a link: each
// folder is opened relative to its parent with O_NOFOLLOW, so a folder
// swapped for a link is removed as that link.
GitResult<void> remove_tree_at(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0) return {};
  if (errno != EISDIR && errno != EPERM) return fail(io_error(errno));
  UniqueFd sub(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) {
    // Replaced by a link or a file since: that goes, as itself.
    if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(folder, name.c_str(), 0) == 0) return {};
    return fail(io_error(errno));
  }
  auto names = folder_names(sub.get());
  if (!names) return fail(names.error());
  for (const auto& inner : *names)
    if (auto ok = remove_tree_at(sub.get(), inner); !ok) return ok;
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return fail(io_error(errno));
  return {};
}

GitResult<void> copy_file_at(int from_dir, const std::string& from, int to_dir, const std::string& to, mode_t mode,
                             bool& made) {
  // O_NONBLOCK: something swapped in for the file since it was looked at
  // (a FIFO) cannot hold the copy.
  UniqueFd in(::openat(from_dir, from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return fail(io_error(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(io_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(GitError::parse("that path is not a regular file"));
  UniqueFd out(::openat(to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
  if (!out) return fail(io_error(errno));
  made = true;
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
// or copy nothing meaningful. `made` tells whether the copy's own entry was
// created, so a failure can take it away again.
GitResult<void> copy_entry_at(int from_dir, const std::string& from, int to_dir, const std::string& to, bool top,
                              bool& made) {
  struct stat st {};
  if (!exists_at(from_dir, from, &st)) return fail(io_error(errno));
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = ::readlinkat(from_dir, from.c_str(), target.data(), target.size());
    if (n < 0) return fail(io_error(errno));
    target.resize(static_cast<std::size_t>(n));
    if (::symlinkat(target.c_str(), to_dir, to.c_str()) != 0) return fail(io_error(errno));
    made = true;
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    UniqueFd source(::openat(from_dir, from.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) return fail(io_error(errno));
    if (::mkdirat(to_dir, to.c_str(), 0777) != 0) return fail(io_error(errno));
    made = true;
    UniqueFd copy(::openat(to_dir, to.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy) return fail(io_error(errno));
    auto names = folder_names(source.get());
    if (!names) return fail(names.error());
    for (const auto& name : *names) {
      bool inner = false;
      if (auto ok = copy_entry_at(source.get(), name, copy.get(), name, false, inner); !ok) return ok;
    }
    return {};
  }
  if (S_ISREG(st.st_mode)) return copy_file_at(from_dir, from, to_dir, to, st.st_mode, made);
  if (top) return fail(GitError::parse("that path is not a regular file"));
  return {};
}

// Removes a tracked entry (`path`, sent as `relative`) with all it holds.
// Git drops it from the index alone: the work tree changes only through
// `target`, the folder opened with no link followed since the check, so a
// folder swapped for a link meanwhile takes nothing outside with it. A
// submodule's history stays, as git's rm keeps it. `listing` is the
// "ls-files -s -z" of the path, or empty to have it read here.
GitResult<void> remove_tracked(const std::string& repo_path, const EntryPath& path, const std::string& relative,
                               const WorkTreeEntry& target, std::optional<std::string_view> listing = std::nullopt) {
  std::string read;
  if (!listing) {
    auto listed =
        run_git_stdout(repo_path, {"--literal-pathspecs", "ls-files", "-s", "-z", "--", path.normal}, GitAccess::read);
    if (!listed) return fail(listed.error());
    read = std::move(*listed);
    listing = read;
  }
  auto submodules =
      SubmoduleRemoval::check(repo_path, path.root, target, relative, path.normal, listed_submodules(*listing));
  if (!submodules) return fail(submodules.error());
  if (auto ok = run_git_checked(
          repo_path, {"--literal-pathspecs", "rm", "--cached", "-r", "--force", "--quiet", "--", path.normal},
          GitAccess::change);
      !ok)
    return ok;
  if (auto ok = submodules->keep_histories(); !ok) return ok;
  // What git does not track below it goes too.
  if (exists_at(target.folder.get(), target.name))
    if (auto ok = remove_tree_at(target.folder.get(), target.name); !ok) return ok;
  return submodules->forget();
}

// Moves a tracked entry as git's mv would: git checks the move and names the
// index entries anew; the rename itself goes from folder to folder, both
// opened with no link followed since the check.
GitResult<void> move_tracked(const std::string& repo_path, const ExistingEntry& source, const EntryPath& to,
                             const WorkTreeEntry& destination, std::string_view listing) {
  const std::string& from = source.path.normal;
  // Git's own refusals (an unresolved conflict, a .gitmodules with changes
  // not staged, ...), without its move.
  if (auto ok = run_git_checked(repo_path, {"--literal-pathspecs", "mv", "--dry-run", "--", from, to.normal},
                                GitAccess::change);
      !ok)
    return ok;
  auto index = read_index_move(repo_path, from, listing);
  if (!index) return fail(index.error());
  auto submodules =
      SubmoduleMove::check(repo_path, source.path.root, source.entry, from, to.normal, gitlink_paths(index->entries));
  if (!submodules) return fail(submodules.error());
  if (::renameat(source.entry.folder.get(), source.entry.name.c_str(), destination.folder.get(),
                 destination.name.c_str()) != 0)
    return fail(io_error(errno));
  if (auto ok = apply_index_move(repo_path, *index, from, to.normal); !ok) return ok;
  return submodules->reconnect();
}

}  // namespace

GitResult<void> replace_file_at(int folder, const std::string& name, std::string_view content, mode_t mode) {
  auto temp = create_temp_sibling(folder, name, mode & 07777);
  if (!temp) return fail(temp.error());
  UniqueFd out(temp->first);
  const std::string& temp_name = temp->second;
  auto discard = [&](GitError error) -> GitResult<void> {
    out.reset();
    ::unlinkat(folder, temp_name.c_str(), 0);
    return fail(std::move(error));
  };
  if (auto ok = write_all(out.get(), content); !ok) return discard(ok.error());
  ::fchmod(out.get(), mode & 07777);  // the umask narrowed the create
  if (::fsync(out.get()) != 0) return discard(io_error(errno));
  if (out.close_checked() != 0) return discard(io_error(errno));
  if (::renameat(folder, temp_name.c_str(), folder, name.c_str()) != 0) return discard(io_error(errno));
  return {};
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
  auto c = check_entry_path(repo_path, relative);
  if (!c) return fail(c.error());
  // "a.txt/" names no file: it must not save over "a.txt".
  if (!c->parts.empty() && (relative.back() == '/' || relative.ends_with("/.")))
    return fail(GitError::parse("path has no file name"));
  // The target as the file system resolves it: a link inside the work tree
  // is saved through, to the file it names.
  auto r = resolve_path_parts(c->root, c->parts);
  if (!r) return fail(r.error());
  ResolvedPath folder = *r;
  std::string name;
  if (folder.missing.empty()) {
    if (folder.existing == c->root) return fail(GitError::parse("that path is a folder"));
    // The file a link leads to must not lie in a repository of its own.
    if (auto ok = refuse_linked_or_nested_parent(c->root, folder.existing.substr(c->root.size() + 1)); !ok)
      return fail(ok.error());
    const std::size_t slash = folder.existing.rfind('/');
    name = folder.existing.substr(slash + 1);
    folder.existing.resize(slash);
  } else {
    name = folder.missing.back();
    folder.missing.pop_back();
  }
  auto dir = open_resolved_folder(c->root, folder, false);
  if (!dir) return fail(dir.error());

  struct stat st {};
  const bool existed = exists_at(dir->get(), name, &st);
  if (existed && S_ISDIR(st.st_mode)) return fail(GitError::parse("that path is a folder"));

  auto temp = create_temp_sibling(dir->get(), name, 0666);
  if (!temp) return fail(temp.error());
  UniqueFd out(temp->first);
  const std::string& temp_name = temp->second;
  auto discard = [&](GitError error) -> GitResult<void> {
    out.reset();
    ::unlinkat(dir->get(), temp_name.c_str(), 0);
    return fail(std::move(error));
  };
  if (auto ok = write_all(out.get(), content); !ok) return discard(ok.error());
  if (existed && S_ISREG(st.st_mode)) ::fchmod(out.get(), st.st_mode & 07777);
  if (::fsync(out.get()) != 0) return discard(io_error(errno));
  if (out.close_checked() != 0) return discard(io_error(errno));
  if (::renameat(dir->get(), temp_name.c_str(), dir->get(), name.c_str()) != 0) return discard(io_error(errno));
  return {};
}

GitResult<void> make_empty_file(const std::string& repo_path, const std::string& relative) {
  auto c = check_entry_path(repo_path, relative);
  if (!c) return fail(c.error());
  if (c->parts.empty()) return fail(path_error(relative, "already exists"));
  if (auto ok = refuse_unplain_new_path(relative); !ok) return ok;
  auto entry = open_entry(*c, c->parts, false);
  if (!entry) return fail(entry.error());
  UniqueFd fd(
      ::openat(entry->folder.get(), entry->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) {
    if (errno == EEXIST) return fail(path_error(relative, "already exists"));
    return fail(io_error(errno));
  }
  return {};
}

GitResult<void> make_folder(const std::string& repo_path, const std::string& relative) {
  auto c = check_entry_path(repo_path, relative);
  if (!c) return fail(c.error());
  if (c->parts.empty()) return fail(path_error(relative, "already exists"));
  if (auto ok = refuse_unplain_new_path(relative); !ok) return ok;
  auto entry = open_entry(*c, c->parts, true);
  if (!entry) return fail(entry.error());
  if (::mkdirat(entry->folder.get(), entry->name.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail(path_error(relative, "already exists"));
    return fail(io_error(errno));
  }
  return {};
}

GitResult<void> move_path(const std::string& repo_path, const std::string& from, const std::string& to) {
  auto source = open_existing_entry(repo_path, from);
  if (!source) return fail(source.error());
  auto to_path = check_entry_path(repo_path, to);
  if (!to_path) return fail(to_path.error());
  if (to_path->parts.empty()) return fail(top_folder_error());
  if (auto ok = refuse_unplain_new_path(to); !ok) return ok;
  // Refused before the destination's folders are made.
  if (to_path->normal != source->path.normal && path_lies_under(to_path->normal, source->path.normal))
    return fail(GitError::parse("'" + from + "' cannot move into itself ('" + to + "')"));
  auto destination = open_entry(*to_path, to_path->parts, true);
  if (!destination) return fail(destination.error());
  if (exists_at(destination->folder.get(), destination->name)) return fail(path_error(to, "already exists"));
  auto listed = run_git_stdout(
      repo_path, {"--literal-pathspecs", "ls-files", "-s", "-v", "-z", "--", source->path.normal}, GitAccess::read);
  if (!listed) return fail(listed.error());
  if (g_before_change_for_test) g_before_change_for_test();
  if (!listed->empty()) return move_tracked(repo_path, *source, *to_path, *destination, *listed);
  const WorkTreeEntry& from_entry = source->entry;
  if (::renameat(from_entry.folder.get(), from_entry.name.c_str(), destination->folder.get(),
                 destination->name.c_str()) != 0)
    return fail(io_error(errno));
  return {};
}

GitResult<void> remove_path(const std::string& repo_path, const std::string& relative) {
  auto target = open_existing_entry(repo_path, relative);
  if (!target) return fail(target.error());
  const std::string& normal = target->path.normal;
  // One listing tells whether git tracks the entry (or anything below it)
  // and which submodules it holds.
  auto listed =
      run_git_stdout(repo_path, {"--literal-pathspecs", "ls-files", "-s", "-z", "--", normal}, GitAccess::read);
  if (!listed) return fail(listed.error());
  const bool tracked = !listed->empty();
  // Git's rm takes care of a submodule; any other repository below would go
  // with the folder, its history included.
  if (auto ok = refuse_repository_in(target->entry, relative, normal, listed_submodules(*listed)); !ok) return ok;
  if (g_before_change_for_test) g_before_change_for_test();
  if (tracked) return remove_tracked(repo_path, target->path, relative, target->entry, *listed);
  return remove_tree_at(target->entry.folder.get(), target->entry.name);
}

GitResult<std::string> copy_to_free_name(const std::string& repo_path, const std::string& relative) {
  auto source = open_existing_entry(repo_path, relative);
  if (!source) return fail(source.error());
  const EntryPath& c = source->path;
  const WorkTreeEntry& from = source->entry;
  // The copies are siblings of the source, named from its plain spelling:
  // "d/" copies to "d copy", never into "d" itself. Up to 499 names.
  for (int n = 1; n <= COPY_NAME_LIMIT; ++n) {
    std::string candidate = copy_candidate(c.normal, n);
    if (auto ok = validate_repo_write_path(candidate); !ok) return fail(ok.error());
    auto target = open_entry(c, path_components(candidate), false);
    if (!target) return fail(target.error());
    if (exists_at(target->folder.get(), target->name)) continue;
    bool made = false;
    auto copied = copy_entry_at(from.folder.get(), from.name, target->folder.get(), target->name, true, made);
    if (!copied) {
      // A half copy would look finished: take away what this copy made.
      if (made) (void)remove_tree_at(target->folder.get(), target->name);
      return fail(copied.error());
    }
    return candidate;
  }
  return fail(GitError::parse("could not find a free copy name"));
}

GitResult<RestoreOutcome> restore_path_to_head(const std::string& repo_path, const std::string& relative) {
  // A path inside a submodule or a repository of its own was refused here:
  // the outer index does not list its files.
  auto c = check_entry_path(repo_path, relative);
  if (!c) return fail(c.error());
  if (c->parts.empty()) return fail(top_folder_error());
  // Only the folder holding the entry is resolved: git rewrites a link
  // itself, wherever it points.
  const std::vector<std::string> folders(c->parts.begin(), c->parts.end() - 1);
  if (auto folder = resolve_path_parts(c->root, folders); !folder) return fail(folder.error());

  auto listed =
      run_git_raw(repo_path, {"--literal-pathspecs", "ls-tree", "-r", "-z", "HEAD", "--", c->normal}, GitAccess::read);
  if (!listed) return fail(listed.error());
  if (listed->code != 0) {
    // Only a repository without any commit lacks the path for sure; any
    // other failure deletes nothing.
    auto head = run_git_raw(repo_path, {"rev-parse", "--verify", "--quiet", "HEAD"}, GitAccess::read);
    if (!head) return fail(head.error());
    const bool unborn = head->code == 1 && is_blank(head->stdout_text);
    if (!unborn) return fail(classify_git_failure(listed->stdout_text, listed->stderr_text, listed->code));
  } else if (!is_blank(listed->stdout_text)) {
    // git would put the commit's files back over untracked ones in their way.
    if (auto ok = refuse_work_in_the_way(repo_path, {.source = "HEAD", .path = c->normal}); !ok)
      return fail(ok.error());
    auto restored = run_git_checked(
        repo_path, {"--literal-pathspecs", "restore", "--source=HEAD", "--staged", "--worktree", "--", c->normal},
        GitAccess::change);
    if (!restored) return fail(restored.error());
    if (auto ok = refuse_submodule_changes_left(repo_path, listed_submodules(listed->stdout_text)); !ok)
      return fail(ok.error());
    return RestoreOutcome{RestoreAction::restored};
  }

  auto target = open_entry(*c, c->parts, false);
  const bool tracked = path_is_tracked(repo_path, c->normal);
  if (!target || (!tracked && !exists_at(target->folder.get(), target->name))) {
    if (target || is_missing_error(target.error())) return fail(path_error(relative, "no longer exists"));
    return fail(target.error());
  }
  // A folder is removed with all it holds: never a repository of its own.
  if (auto ok = refuse_repository_in(*target, relative, c->normal); !ok) return fail(ok.error());
  if (tracked) {
    if (auto ok = remove_tracked(repo_path, *c, relative, *target); !ok) return fail(ok.error());
    return RestoreOutcome{RestoreAction::removed};
  }
  if (auto ok = remove_tree_at(target->folder.get(), target->name); !ok) return fail(ok.error());
  return RestoreOutcome{RestoreAction::removed};
}

}  // namespace bw
