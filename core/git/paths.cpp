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
#include <unordered_map>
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

namespace {

// A read whose standard output stays as git wrote it: a path that is not
// valid UTF-8 must reach the file system, and be compared, byte for byte.
GitResult<GitOutput> read_bytes(const std::string& root, const std::vector<std::string>& args) {
  std::string bytes;
  auto out = run_git_streaming(root, args, GitAccess::read, [&](std::string_view chunk) {
    bytes.append(chunk);
    return StreamControl::more;
  });
  if (!out) return out;
  out->stdout_text = std::move(bytes);
  return out;
}

GitResult<std::string> read_bytes_checked(const std::string& root, const std::vector<std::string>& args) {
  auto out = read_bytes(root, args);
  if (!out) return fail(std::move(out.error()));
  if (out->code != 0) return fail(classify_git_failure("", out->stderr_text, out->code));
  return std::move(out->stdout_text);
}

// Whether a path git lists names, in one of its parts, another entry that
// reads as that part of `parts`: bytes that are not valid UTF-8 there.
bool is_twin_of(const std::vector<std::string>& parts, std::string_view listed) {
  for (const auto& part : parts) {
    const std::size_t slash = listed.find('/');
    const std::string_view name = listed.substr(0, slash);
    if (name != part) return !is_valid_utf8(name) && decode_utf8_lossy(name) == part;
    if (slash == std::string_view::npos) return false;
    listed.remove_prefix(slash + 1);
  }
  return false;
}

// A row of the changes list may name what is no longer on disk (a deleted
// or staged file), and a commit's row what is in no tree now: the twin may be
// in the index, in HEAD or in that commit alone.
GitResult<void> refuse_twin_known_to_git(const std::string& root, std::string_view relative, std::string_view commit) {
  const std::vector<std::string> parts = path_components(relative);
  std::size_t first = 0;
  while (first < parts.size() && parts[first].find(kReplacement) == std::string::npos) ++first;
  if (first == parts.size()) return {};
  // What lies below the folder holding the first such name.
  std::string folder;
  for (std::size_t i = 0; i < first; ++i) folder += (folder.empty() ? "" : "/") + parts[i];
  auto below_folder = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--literal-pathspecs");
    args.emplace_back("--");
    if (!folder.empty()) args.push_back(folder);
    return args;
  };
  // The index and HEAD in one listing; before the first commit, the index.
  // As git wrote them: decoded, the twin would read as the name itself.
  auto listed = read_bytes(root, below_folder({"ls-files", "-z", "--with-tree=HEAD"}));
  if (!listed) return fail(std::move(listed.error()));
  std::string names = std::move(listed->stdout_text);
  if (listed->code != 0) {
    auto index = read_bytes_checked(root, below_folder({"ls-files", "-z"}));
    if (!index) return fail(std::move(index.error()));
    names = std::move(*index);
  }
  if (!commit.empty()) {
    auto changed = read_bytes(root, below_folder({"diff-tree", "-r", "-z", "--name-only", "--no-commit-id", "--root",
                                                  "--no-renames", std::string(commit)}));
    // A commit git cannot read lists nothing; the command's own run says why.
    if (changed && changed->code == 0) names += changed->stdout_text;
  }
  bool twin = false;
  for_each_nul_token(names, [&](std::string_view name) { twin = twin || is_twin_of(parts, name); });
  if (twin) return fail(GitError::parse("refusing to act on a name that is not valid UTF-8"));
  return {};
}

}  // namespace

GitResult<void> refuse_ambiguous_name(const std::string& root, std::string_view relative, std::string_view commit) {
  if (relative.find(kReplacement) == std::string_view::npos) return {};
  const std::string_view sent = relative;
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
  return refuse_twin_known_to_git(root, sent, commit);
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

GitResult<std::string> work_tree_top(const std::string& repo_path, bool top_only) {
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
  if (*root != here) {
    if (!top_only) return root;
    return fail(GitError::parse("'" + repo_path + "' is not the top folder of its work tree; that is '" + *root + "'"));
  }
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
  // The top is remembered by now: no second git run.
  if (auto joined = join_repo_path(repo_path, relative); !joined) return fail(joined.error());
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
  // The path first: a bad one is refused before anything looks at the folder.
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  std::string root;
  auto path = resolve_repo_path(repo_path, relative, root, missing);
  if (!path) return fail(std::move(path.error()));
  const std::string& resolved = *path;
  if (resolved == root) return fail(GitError::parse("refusing to access a path outside the repository"));
  const std::size_t slash = resolved.rfind('/');
  auto folder = open_checked_folder(slash == 0 ? std::string("/") : resolved.substr(0, slash), root);
  if (!folder) return fail(std::move(folder.error()));
  // The resolved name holds no link; one that appears there since is refused.
  UniqueFd fd(::openat(folder->get(), resolved.c_str() + slash + 1, flags | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) missing = true;
    return fail(system_error("could not open " + relative, errno));
  }
  return fd;
}

GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative,
                                      std::string_view commit) {
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  auto root = work_tree_top(repo_path, false);
  if (!root) return root;
  if (auto ok = refuse_ambiguous_name(*root, relative, commit); !ok) return fail(ok.error());
  return *root + "/" + relative;
}

GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative, std::string& root,
                                         bool& missing) {
  missing = false;
  auto top = work_tree_top(repo_path, false);
  if (!top) return top;
  root = std::move(*top);
  if (auto ok = validate_repo_relative_path(relative); !ok) return fail(ok.error());
  if (auto ok = refuse_ambiguous_name(root, relative); !ok) return fail(ok.error());
  int error = 0;
  std::string resolved = canonical_path(root + "/" + relative, error);
  if (resolved.empty()) {
    missing = error == ENOENT || error == ENOTDIR;
    return fail(system_error("could not resolve repository path", error));
  }
  if (!path_lies_under(resolved, root))
    return fail(GitError::parse("refusing to access a path outside the repository"));
  return resolved;
}

GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative) {
  std::string root;
  bool missing = false;
  return resolve_repo_path(repo_path, relative, root, missing);
}

std::vector<GoneEntry> entries_gone_from_work_tree(std::string_view raw) {
  std::vector<GoneEntry> entries;
  NulTokens tokens(raw);
  std::string_view header;
  while (tokens.next(header)) {
    std::string_view path;
    if (header.empty() || header.front() != ':' || !tokens.next(path)) continue;
    // ":SRCMODE DSTMODE SRCSHA DSTSHA STATUS"; the source is the tree or the index.
    const std::size_t sha = header.find(' ', 8);
    if (header.size() < 8 || sha == std::string_view::npos) continue;
    const std::string_view src_mode = header.substr(1, 6);
    const std::string_view blob = header.substr(sha + 1, header.find(' ', sha + 1) - sha - 1);
    const bool file = src_mode == "100644" || src_mode == "100755" || src_mode == "120000";
    const bool submodule = src_mode == "160000";
    if ((file || submodule) && header.ends_with(" D"))
      entries.push_back({std::string(path), submodule, false, src_mode == "120000", std::string(blob)});
    else if (submodule && header.ends_with(" T"))
      entries.push_back({std::string(path), true, true, false, std::string(blob)});
  }
  return entries;
}

namespace {

enum class Meeting { overwritten, file_for_folder, folder_for_file };

// An entry on disk where the command writes, before git says whether it
// tracks it (`untracked`: known already). `gone` is what would be written
// over it.
struct Standing {
  std::string path;
  Meeting meeting;
  bool link = false;
  bool untracked = false;
  const GoneEntry* gone = nullptr;
  bool regular = false;
};

// The path as the page shows it.
GitError in_the_way_error(const Standing& s) {
  const std::string shown = "'" + decode_utf8_lossy(s.path) + "'";
  switch (s.meeting) {
    case Meeting::overwritten:
      return GitError::parse(shown + " is not tracked and would be overwritten");
    case Meeting::file_for_folder:
      return GitError::parse(shown + " is now a " + (s.link ? "link" : "file") + ", and it is not tracked");
    case Meeting::folder_for_file:
      break;
  }
  return GitError::parse(shown + " is now a folder, and untracked files are in it");
}

// The top of the work tree and, for a revision, its commit, in one git run;
// nothing when the revision names no commit.
struct WriteSource {
  std::string root;
  std::string commit;
};
GitResult<std::optional<WriteSource>> find_write_source(const std::string& repo_path, const std::string& revision) {
  if (revision.empty()) {
    // No git run once git confirmed the top.
    auto root = work_tree_top(repo_path, false);
    if (!root) return fail(std::move(root.error()));
    return WriteSource{std::move(*root), {}};
  }
  auto probe = read_bytes(repo_path, {"rev-parse", "--show-toplevel", "--verify", "--quiet", revision + "^{commit}"});
  if (!probe) return fail(std::move(probe.error()));
  if (probe->code == 1) return std::optional<WriteSource>();
  if (probe->code != 0) return fail(classify_git_failure(probe->stdout_text, probe->stderr_text, probe->code));
  // The top, then the commit: a folder name may hold a line feed, a hash not.
  std::string_view out = probe->stdout_text;
  if (out.ends_with('\n')) out.remove_suffix(1);
  const std::size_t cut = out.rfind('\n');
  if (cut == std::string_view::npos) return fail(GitError::parse("unexpected rev-parse output"));
  int error = 0;
  std::string root = canonical_path(std::string(out.substr(0, cut)), error);
  if (root.empty())
    return fail(GitError::parse("could not resolve repository root: " + std::string(std::strerror(error))));
  return WriteSource{std::move(root), std::string(out.substr(cut + 1))};
}

// What stands on disk where the entries gone from the work tree are written:
// the entry itself (a file or link, or a folder where a file goes), or a
// file or link where one of its folders goes. One lstat per path and folder.
std::vector<Standing> standing_in_the_way(const std::string& root, const std::vector<GoneEntry>& gone) {
  std::vector<Standing> found;
  // Folders already looked at: 'd' a folder, 'x' nothing, 'f' a file or link.
  std::unordered_map<std::string, char> looked;
  for (const auto& entry : gone) {
    struct stat st {};
    if (::lstat((root + "/" + entry.path).c_str(), &st) == 0) {
      // A submodule goes in a folder; a file of the index's in its place is
      // none of git's files either.
      if (entry.submodule && !S_ISDIR(st.st_mode))
        found.push_back({entry.path, Meeting::file_for_folder, S_ISLNK(st.st_mode), entry.retyped, &entry});
      else if (!S_ISDIR(st.st_mode))
        found.push_back({entry.path, Meeting::overwritten, S_ISLNK(st.st_mode), false, &entry, S_ISREG(st.st_mode)});
      else if (!entry.submodule)
        found.push_back({entry.path, Meeting::folder_for_file, false, false, &entry});
      continue;
    }
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
         slash = entry.path.find('/', slash + 1)) {
      std::string folder = entry.path.substr(0, slash);
      auto [it, fresh] = looked.try_emplace(folder, 'd');
      if (fresh) {
        struct stat fs {};
        if (::lstat((root + "/" + folder).c_str(), &fs) != 0) {
          it->second = 'x';
        } else if (!S_ISDIR(fs.st_mode)) {
          it->second = 'f';
          found.push_back({std::move(folder), Meeting::file_for_folder, S_ISLNK(fs.st_mode), false, &entry});
        }
      }
      if (it->second != 'd') break;
    }
  }
  return found;
}

GitResult<std::string> list_others(const std::string& root, std::vector<std::string> args,
                                   const std::vector<Standing>& standing) {
  args.insert(args.begin(), {"--literal-pathspecs", "ls-files", "-z", "--others"});
  args.emplace_back("--");
  for (const auto& s : standing) args.push_back(s.path);
  return read_bytes_checked(root, args);
}

// Of the untracked files and links that would be written over, those whose
// content is not what would be written: the others lose nothing (a removal
// staged while the file stays, say). Files are hashed as git would store
// them; a link's target is compared with the stored one.
GitResult<std::vector<const Standing*>> differing(const std::string& root, const std::vector<const Standing*>& over) {
  std::vector<const Standing*> files;
  std::vector<const Standing*> differ;
  for (const Standing* s : over) {
    // Nothing but a plain file is read: a FIFO would hold the hash.
    if (s->link != s->gone->link || (!s->link && !s->regular)) {
      differ.push_back(s);
    } else if (s->link) {
      auto blob = read_bytes(root, {"cat-file", "blob", s->gone->blob});
      if (!blob) return fail(std::move(blob.error()));
      char target[PATH_MAX];
      const ssize_t n = ::readlink((root + "/" + s->path).c_str(), target, sizeof target);
      if (blob->code != 0 || n < 0 || std::string_view(target, static_cast<std::size_t>(n)) != blob->stdout_text)
        differ.push_back(s);
    } else {
      files.push_back(s);
    }
  }
  if (!files.empty()) {
    std::vector<std::string> args{"hash-object", "--"};
    for (const Standing* s : files) args.push_back(s->path);
    auto hashes = read_bytes(root, args);
    if (!hashes) return fail(std::move(hashes.error()));
    std::vector<std::string_view> lines;
    for_each_record(hashes->stdout_text, '\n', [&](std::string_view line) { lines.push_back(line); });
    for (std::size_t i = 0; i < files.size(); ++i)
      if (hashes->code != 0 || i >= lines.size() || lines[i] != files[i]->gone->blob) differ.push_back(files[i]);
  }
  return differ;
}

}  // namespace

GitResult<void> refuse_work_in_the_way(const std::string& repo_path, const WorkTreeWrite& write) {
  auto source = find_write_source(repo_path, write.source);
  if (!source) return fail(std::move(source.error()));
  if (!*source) return {};
  const std::string& root = (*source)->root;

  // Against the work tree (through the index's stat data): a path the source
  // holds that is missing there, or has something else in its place.
  std::vector<std::string> args{"--literal-pathspecs"};
  if (write.source.empty())
    args.insert(args.end(), {"diff-files", "-z", "--no-renames"});
  else
    args.insert(args.end(), {"diff-index", "-z", "--no-renames", (*source)->commit});
  args.emplace_back("--");
  if (!write.path.empty()) args.push_back(write.path);
  auto diff = read_bytes_checked(root, args);
  if (!diff) return fail(std::move(diff.error()));
  const std::vector<GoneEntry> gone = entries_gone_from_work_tree(*diff);
  const std::vector<Standing> standing = standing_in_the_way(root, gone);
  if (standing.empty()) return {};

  // Which of them git does not track, ignored ones included: a file of the
  // index is not listed, nor is one below a folder where the index holds a
  // file (so no "--directory"); a repository of its own lists as "name/".
  auto others = list_others(root, {}, standing);
  if (!others) return fail(std::move(others.error()));
  std::unordered_set<std::string_view> ignored;
  std::string ignored_text;
  if (write.untracked_go) {
    auto listed = list_others(root, {"--ignored", "--exclude-standard"}, standing);
    if (!listed) return fail(std::move(listed.error()));
    ignored_text = std::move(*listed);
    for_each_nul_token(ignored_text, [&](std::string_view entry) { ignored.insert(entry); });
  }
  auto at_stake = [&](std::string_view entry) {
    return !write.untracked_go || entry.ends_with('/') || ignored.contains(entry);
  };
  auto untracked = [&](const Standing& s) {
    if (s.untracked) return true;
    bool found = false;
    if (s.meeting != Meeting::folder_for_file) {
      for_each_nul_token(*others,
                         [&](std::string_view entry) { found = found || (entry == s.path && at_stake(entry)); });
      return found;
    }
    // A repository of its own lists as nothing, yet goes with the folder.
    UniqueFd opened(::open((root + "/" + s.path).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    found = opened && holds_repository(opened.get());
    const std::string below = s.path + "/";
    for_each_nul_token(*others,
                       [&](std::string_view entry) { found = found || (entry.starts_with(below) && at_stake(entry)); });
    return found;
  };
  std::vector<const Standing*> lost;
  std::vector<const Standing*> over;
  for (const auto& s : standing) {
    if (!untracked(s)) continue;
    lost.push_back(&s);
    if (s.meeting == Meeting::overwritten) over.push_back(&s);
  }
  if (lost.empty()) return {};
  auto changed = differing(root, over);
  if (!changed) return fail(std::move(changed.error()));
  for (const Standing* s : lost) {
    if (s->meeting != Meeting::overwritten || std::find(changed->begin(), changed->end(), s) != changed->end())
      return fail(in_the_way_error(*s));
  }
  return {};
}

}  // namespace bw
