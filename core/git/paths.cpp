#include "core/git/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/git/classify.hpp"
#include "core/git/runner.hpp"
#include "core/git/status.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

GitError system_error(const std::string& what, int error) {
  return GitError::parse(what + ": " + std::string(std::strerror(error)));
}

bool is_git_folder_name(std::string_view part) {
  return part.size() == 4 && part[0] == '.' && (part[1] | 0x20) == 'g' && (part[2] | 0x20) == 'i' &&
         (part[3] | 0x20) == 't';
}

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// Opens `folder` (canonical, under `root`) and maps a link met on the way to
// the refusal the reads give.
GitResult<UniqueFd> open_checked_folder(const std::string& folder, const std::string& root) {
  int error = 0;
  UniqueFd fd = open_folder_beneath(root, folder, error);
  if (fd) return fd;
  if (error == ELOOP || error == EXDEV)
    return fail(GitError::parse("refusing to access a path outside the repository"));
  return fail(system_error("could not open " + folder, error));
}

}  // namespace

GitResult<void> refuse_undecodable_twin(int folder, std::string_view name) {
  if (name.find(kReplacement) == std::string_view::npos) return {};
  auto names = folder_names(folder);
  if (!names) return fail(std::move(names.error()));
  for (const auto& other : *names) {
    if (other != name && !is_valid_utf8(other) && decode_utf8_lossy(other) == name)
      return fail(GitError::parse("refusing to act on a name that is not valid UTF-8"));
  }
  return {};
}

GitResult<void> refuse_ambiguous_name(const std::string& root, std::string_view relative) {
  if (relative.find(kReplacement) == std::string_view::npos) return {};
  UniqueFd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  while (fd && !relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string part(relative.substr(0, slash));
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (auto ok = refuse_undecodable_twin(fd.get(), part); !ok) return ok;
    // What is missing, a file or a link cannot hold a twin further down.
    fd.reset(::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return {};
}

GitResult<void> refuse_ambiguous_repo_path(const std::string& repo_path, const std::string& relative) {
  if (relative.find(kReplacement) == std::string::npos) return {};
  auto root = repo_root(repo_path);
  if (!root) return fail(std::move(root.error()));
  return refuse_ambiguous_name(*root, relative);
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

namespace {

std::mutex g_tops_mutex;
std::unordered_set<std::string> g_known_tops;

}  // namespace

GitResult<std::string> work_tree_top(const std::string& repo_path) {
  int error = 0;
  std::string here = canonical_path(repo_path, error);
  UniqueFd top(here.empty() ? -1 : ::open(here.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const bool marked = top && holds_repository(top.get());
  if (marked) {
    std::lock_guard lock(g_tops_mutex);
    if (g_known_tops.contains(here)) return here;
  }
  auto root = repo_root(repo_path);
  std::lock_guard lock(g_tops_mutex);
  if (!root) {
    g_known_tops.erase(here);
    return root;
  }
  if (*root != here)
    return fail(GitError::parse("'" + repo_path + "' is not the top folder of its work tree; that is '" + *root + "'"));
  if (marked) {
    if (g_known_tops.size() >= 256) g_known_tops.clear();
    g_known_tops.insert(here);
  }
  return root;
}

void forget_work_tree_tops_for_test() {
  std::lock_guard lock(g_tops_mutex);
  g_known_tops.clear();
}

GitResult<void> refuse_linked_or_nested_parent(const std::string& root, std::string_view relative) {
  const std::string sent(relative);
  std::vector<std::string> parts = path_components(relative);
  if (!parts.empty()) parts.pop_back();  // only the folders
  std::string folder = root;
  std::string shown;
  for (const auto& part : parts) {
    folder += "/" + part;
    shown += (shown.empty() ? "" : "/") + part;
    struct stat st {};
    // What is missing or not a folder holds nothing further down.
    if (!exists_no_follow(folder, &st)) return {};
    if (S_ISLNK(st.st_mode)) {
      // A link out of the work tree, or to nothing, is left to the caller's
      // own resolution, which refuses it in its words.
      int error = 0;
      std::string target = canonical_path(folder, error);
      if (target.empty() || !path_lies_under(target, root)) return {};
      if (auto ok = refuse_git_dir_path(std::string_view(target).substr(root.size())); !ok) return ok;
      return fail(GitError::parse("'" + sent + "' is beyond the link '" + shown + "'"));
    }
    if (!S_ISDIR(st.st_mode)) return {};
    UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && holds_repository(fd.get()))
      return fail(GitError::parse("'" + sent + "' is in the nested repository '" + shown + "'"));
  }
  return {};
}

std::vector<std::string> path_components(std::string_view relative) {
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

namespace {

GitError outside_error() { return GitError::parse("refusing to write outside the repository"); }

}  // namespace

GitError io_error(int error) { return GitError::parse(std::strerror(error)); }
GitError path_error(const std::string& path, std::string_view rest) {
  return GitError::parse("'" + path + "' " + std::string(rest));
}

GitError top_folder_error() { return GitError::parse("refusing to change the top folder of the work tree"); }
bool is_missing_error(const GitError& error) { return error.text() == std::strerror(ENOENT); }

GitResult<EntryPath> check_entry_path(const std::string& repo_path, const std::string& relative) {
  auto root = work_tree_top(repo_path);
  if (!root) return fail(root.error());
  if (auto ok = validate_repo_write_path(relative); !ok) return fail(ok.error());
  if (auto ok = refuse_ambiguous_name(*root, relative); !ok) return fail(ok.error());
  if (auto ok = refuse_linked_or_nested_parent(*root, relative); !ok) return fail(ok.error());
  EntryPath path{std::move(*root), path_components(relative), {}};
  for (const auto& part : path.parts) path.normal += (path.normal.empty() ? "" : "/") + part;
  // Past the system's limit no step could open the entry by its path, though
  // a walk of relative steps could still make it: refuse it for every command.
  if (path.root.size() + 1 + path.normal.size() >= PATH_MAX) return fail(io_error(ENAMETOOLONG));
  return path;
}

std::string ResolvedPath::path() const {
  std::string all = existing;
  for (const auto& part : missing) all += "/" + part;
  return all;
}

GitResult<ResolvedPath> resolve_path_parts(const std::string& root, const std::vector<std::string>& parts) {
  std::size_t existing = parts.size();
  std::string candidate;
  for (;; --existing) {
    candidate = root;
    for (std::size_t i = 0; i < existing; ++i) candidate += "/" + parts[i];
    if (existing == 0 || exists_no_follow(candidate)) break;
    // A name too long exists nowhere: taking its parent for it would make
    // the missing names the system refuses.
    if (errno == ENAMETOOLONG) return fail(io_error(ENAMETOOLONG));
  }
  int error = 0;
  std::string resolved = canonical_path(candidate, error);
  if (resolved.empty())
    return fail(GitError::parse("could not resolve destination folder: " + std::string(std::strerror(error))));
  if (!path_lies_under(resolved, root)) return fail(outside_error());
  // A link inside the work tree may lead into some .git folder.
  if (auto ok = refuse_git_dir_path(std::string_view(resolved).substr(root.size())); !ok) return fail(ok.error());
  if (g_after_resolve_for_test) g_after_resolve_for_test();
  return ResolvedPath{std::move(resolved), {parts.begin() + static_cast<std::ptrdiff_t>(existing), parts.end()}};
}

GitResult<UniqueFd> open_resolved_folder(const std::string& root, const ResolvedPath& resolved, bool make) {
  int error = 0;
  UniqueFd fd = open_folder_beneath(root, resolved.existing, error);
  if (!fd) return fail(error == ELOOP || error == EXDEV ? outside_error() : io_error(error));
  for (const auto& part : resolved.missing) {
    if (!make) return fail(io_error(ENOENT));
    if (::mkdirat(fd.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return fail(io_error(errno));
    UniqueFd next(::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(errno == ENOTDIR && exists_at(fd.get(), part) ? io_error(ENOTDIR) : io_error(errno));
    fd = std::move(next);
  }
  return fd;
}

GitResult<WorkTreeEntry> open_entry(const EntryPath& path, const std::vector<std::string>& parts, bool make) {
  std::vector<std::string> parent(parts.begin(), parts.end() - 1);
  auto resolved = resolve_path_parts(path.root, parent);
  if (!resolved) return fail(resolved.error());
  auto fd = open_resolved_folder(path.root, *resolved, make);
  if (!fd) return fail(fd.error());
  return WorkTreeEntry{std::move(*fd), parts.back()};
}

GitResult<ExistingEntry> open_existing_entry(const std::string& repo_path, const std::string& relative) {
  auto path = check_entry_path(repo_path, relative);
  if (!path) return fail(path.error());
  if (path->parts.empty()) return fail(top_folder_error());
  auto entry = open_entry(*path, path->parts, false);
  if (!entry || !exists_at(entry->folder.get(), entry->name)) {
    // A folder that is not there holds no entry either.
    if (entry || is_missing_error(entry.error())) return fail(path_error(relative, "no longer exists"));
    return fail(entry.error());
  }
  return ExistingEntry{std::move(*path), std::move(*entry)};
}

namespace {

// The first repository of its own at or below an entry, as a path below
// `shown`; empty when there is none. Links are not followed: what they lead
// to is not deleted with them.
GitResult<std::string> repository_below(int folder, const std::string& name, const std::string& shown,
                                        const std::vector<std::string>& skipped) {
  struct stat st {};
  if (!exists_at(folder, name, &st) || !S_ISDIR(st.st_mode)) return std::string();
  if (std::find(skipped.begin(), skipped.end(), shown) != skipped.end()) return std::string();
  UniqueFd sub(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) return fail(io_error(errno));
  if (holds_repository(sub.get())) return shown;
  auto names = folder_names(sub.get());
  if (!names) return fail(names.error());
  for (const auto& inner : *names) {
    auto found = repository_below(sub.get(), inner, shown + "/" + inner, skipped);
    if (!found || !found->empty()) return found;
  }
  return std::string();
}

}  // namespace

GitResult<void> refuse_repository_in(const WorkTreeEntry& entry, const std::string& relative, const std::string& normal,
                                     const std::vector<std::string>& submodules) {
  auto found = repository_below(entry.folder.get(), entry.name, normal, submodules);
  if (!found) return fail(found.error());
  if (found->empty()) return {};
  if (*found == normal) return fail(path_error(relative, "is a repository of its own"));
  return fail(path_error(relative, "holds the repository '" + *found + "' of its own"));
}

std::vector<std::string> listed_submodules(std::string_view listing) {
  std::vector<std::string> paths;
  for_each_nul_token(listing, [&](std::string_view entry) {
    std::size_t tab = entry.find('\t');
    if (tab != std::string_view::npos && entry.starts_with("160000 ")) paths.emplace_back(entry.substr(tab + 1));
  });
  return paths;
}

GitResult<void> refuse_submodule_changes_left(const std::string& repo_path,
                                              const std::vector<std::string>& submodules) {
  if (submodules.empty()) return {};
  // The status the changes list shows, for the submodules alone.
  std::vector<std::string> args{"--literal-pathspecs",
                                "-c",
                                "status.relativePaths=false",
                                "status",
                                "--porcelain=v2",
                                "--untracked-files=all",
                                "-z",
                                "--"};
  args.insert(args.end(), submodules.begin(), submodules.end());
  auto out = run_git_stdout(repo_path, args, GitAccess::read);
  if (!out) return fail(out.error());
  for (const auto& changed : parse_status(*out).unstaged) {
    if (std::find(submodules.begin(), submodules.end(), changed.path) != submodules.end())
      return fail(GitError::parse("'" + changed.path +
                                  "' is a submodule: its own changes stay; change them inside the submodule"));
  }
  return {};
}

GitResult<std::string> resolve_for_write(const std::string& repo_path, const std::string& relative) {
  auto path = check_entry_path(repo_path, relative);
  if (!path) return fail(path.error());
  auto resolved = resolve_path_parts(path->root, path->parts);
  if (!resolved) return fail(resolved.error());
  return resolved->path();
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

GitResult<void> refuse_folder_over_file(const std::string& root, const std::vector<std::string>& listed) {
  for (const auto& path : listed) {
    struct stat st {};
    if (!exists_no_follow(root + "/" + path, &st) || !S_ISDIR(st.st_mode)) continue;
    UniqueFd folder(::open((root + "/" + path).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    auto names = folder_names(folder.get());
    if (!names) return fail(std::move(names.error()));
    if (!names->empty()) return fail(GitError::parse("'" + path + "' is now a folder, and untracked files are in it"));
  }
  return {};
}

std::vector<std::string> listed_files(std::string_view listing) {
  std::vector<std::string> paths;
  for_each_nul_token(listing, [&](std::string_view entry) {
    std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos || entry.starts_with("160000 ")) return;
    paths.emplace_back(entry.substr(tab + 1));
  });
  return paths;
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

GitResult<void> refuse_unplain_new_path(std::string_view relative) {
  const std::string quoted = "'" + std::string(relative) + "' is not a valid name: ";
  if (relative.ends_with('/')) return fail(GitError::parse(quoted + "it ends in \"/\""));
  while (true) {
    std::size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    if (part.empty() || part == ".") return fail(GitError::parse(quoted + "it holds an empty or \".\" part"));
    if (slash == std::string_view::npos) return {};
    relative.remove_prefix(slash + 1);
  }
}

GitResult<void> validate_repo_write_path(const std::string& relative) {
  if (auto ok = validate_repo_relative_path(relative); !ok) return ok;
  return refuse_git_dir_path(relative);
}

GitResult<UniqueFd> open_repo_file(const std::string& repo_path, const std::string& relative, int flags,
                                   bool& missing) {
  missing = false;
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  auto root = repo_root(repo_path);
  if (!root) return fail(std::move(root.error()));
  if (auto ok = refuse_ambiguous_name(*root, relative); !ok) return fail(ok.error());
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

std::vector<std::string> files_gone_from_work_tree(std::string_view raw) {
  std::vector<std::string> paths;
  NulTokens tokens(raw);
  std::string_view header;
  while (tokens.next(header)) {
    std::string_view path;
    if (header.empty() || header.front() != ':' || !tokens.next(path)) continue;
    // ":SRCMODE DSTMODE SRCSHA DSTSHA STATUS"; the source is the tree.
    const std::string_view src_mode = header.substr(1, 6);
    const bool file = src_mode == "100644" || src_mode == "100755" || src_mode == "120000";
    if (file && header.ends_with(" D")) paths.emplace_back(path);
  }
  return paths;
}

GitResult<void> refuse_untracked_loss(const std::string& repo_path, const std::string& target) {
  auto probe = run_git_raw(repo_path, {"rev-parse", "--show-toplevel", "--verify", "--quiet", target + "^{commit}"},
                           GitAccess::read);
  if (!probe) return fail(std::move(probe.error()));
  if (probe->code == 1) return {};
  if (probe->code != 0) return fail(classify_git_failure(probe->stdout_text, probe->stderr_text, probe->code));
  // The top, then the commit: a folder name may hold a line feed, a hash not.
  std::string_view out = probe->stdout_text;
  if (out.ends_with('\n')) out.remove_suffix(1);
  const std::size_t cut = out.rfind('\n');
  if (cut == std::string_view::npos) return fail(GitError::parse("unexpected rev-parse output"));
  const std::string commit(out.substr(cut + 1));
  int error = 0;
  const std::string root = canonical_path(std::string(out.substr(0, cut)), error);
  if (root.empty())
    return fail(GitError::parse("could not resolve repository root: " + std::string(std::strerror(error))));

  // Against the work tree (through the index's stat data), so a file that
  // the index holds and one that it lost alike show as deleted.
  auto diff = run_git_stdout(root, {"diff-index", "-z", "--no-renames", commit, "--"}, GitAccess::read);
  if (!diff) return fail(std::move(diff.error()));
  std::vector<std::string> folders;
  for (auto& path : files_gone_from_work_tree(*diff)) {
    struct stat st {};
    if (exists_no_follow(root + "/" + path, &st) && S_ISDIR(st.st_mode)) folders.push_back(std::move(path));
  }
  if (folders.empty()) return {};

  // Files the index tracks below such a folder go into the stash or are
  // git's to replace; the others (ignored ones too) would be lost. No
  // "--directory": git lists nothing for a folder where the index holds a file.
  std::vector<std::string> args{"--literal-pathspecs", "ls-files", "-z", "--others", "--"};
  args.insert(args.end(), folders.begin(), folders.end());
  auto others = run_git_stdout(root, args, GitAccess::read);
  if (!others) return fail(std::move(others.error()));
  std::vector<std::string> holding;
  for (const auto& folder : folders) {
    // A repository of its own lists as nothing, yet goes with the folder.
    UniqueFd opened(::open((root + "/" + folder).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool found = opened && holds_repository(opened.get());
    for_each_nul_token(*others, [&](std::string_view entry) { found = found || entry.starts_with(folder + "/"); });
    if (found) holding.push_back(folder);
  }
  return refuse_folder_over_file(root, holding);
}

}  // namespace bw
