/*
 * Keeps the index, submodule git folders and .gitmodules in step when tracked paths are moved or
 * removed in the work tree. For a move, a listing taken beforehand becomes an IndexMove, which
 * apply_index_move replays at the new path with update-index and add. Submodules go in two phases:
 * a check step reads and refuses without changing the repository, and keep_histories and forget,
 * or reconnect, then make the changes from what it recorded. Both phases share Gitmodules, which
 * edits a temporary copy before it replaces the real file and its index entry.
 */
#include "core/git/tracked_changes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/git/classify.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/runner.hpp"
#include "core/git/tempfile.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// The object id of the empty blob: an entry only intended to be added
// lists with it.
constexpr std::string_view kEmptyBlobSha1 = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
// Repositories with SHA-256 object names list this id instead, so callers compare with both.
constexpr std::string_view kEmptyBlobSha256 = "473a0f4c3be8a93681a267e3b1e9a7dcda1185436fe141f7749120a303721813";

// O_PATH yields a handle good enough for the *at calls without read permission on the folder.
// O_NOFOLLOW with O_DIRECTORY makes a link fail to open, even one that points to a folder.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The parts are views into `path`, so its storage must outlive them. Empty parts and "." are
// dropped and ".." takes back the part before it: "a//b/./../c" gives "a", "c". A ".." with
// nothing before it is ignored, and a leading slash leaves no trace.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  return parts;
}

// An absolute path with "." and ".." taken by name.
std::string lexical_normal(std::string_view path) {
  std::string out;
  for (std::string_view part : components(path)) out.append("/").append(part);
  // The root has no parts, so an empty result stands for "/".
  return out.empty() ? "/" : out;
}

// The path from the folder `from` to `to`, both absolute, as git writes it
// in a ".git" file and in core.worktree.
std::string relative_path(const std::string& from, const std::string& to) {
  // Drops the shared leading parts, climbs once for each part left in `from`, then descends into
  // `to`. From "/r/.git/modules/a" to "/r/libs/a" only "r" is shared, which gives
  // "../../../libs/a". Equal paths give ".".
  const auto a = components(from);
  const auto b = components(to);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < a.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = common; i < b.size(); ++i) out.append(out.empty() ? "" : "/").append(b[i]);
  return out.empty() ? "." : out;
}

// Reads a regular file of at most `limit` bytes; one byte more gives nullopt, as do a missing
// file, a link and a read error, so a caller cannot tell these apart. O_NONBLOCK keeps the open
// from hanging on a FIFO of that name, and the type is then tested on the open descriptor rather
// than on the name.
std::optional<std::string> read_file_at(int folder, const char* name, std::size_t limit) {
  UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

// Opens the file by path again, because `git config` replaces the file it edits by renaming a new
// one over it; a descriptor opened earlier would still show the old content.
GitResult<std::string> read_temp(const TempFile& file) {
  UniqueFd fd(::open(file.path().c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(io_error(errno));
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(io_error(errno));
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

GitResult<UniqueFd> open_top(const std::string& root) {
  int error = 0;
  UniqueFd top = open_folder_beneath(root, root, error);
  if (!top) return fail(io_error(error));
  return top;
}

// The folder `rest` (empty: the entry itself) below an open entry, no link
// followed; empty when it is not there as a folder.
UniqueFd open_below(const WorkTreeEntry& entry, std::string_view rest) {
  UniqueFd fd(::openat(entry.folder.get(), entry.name.c_str(), kFolderFlags));
  for (std::string_view part : components(rest)) {
    if (!fd) break;
    // Opened one part at a time, since O_NOFOLLOW covers only the last part of a path: a link in
    // the middle would be followed if `rest` were opened in one call.
    UniqueFd next(::openat(fd.get(), std::string(part).c_str(), kFolderFlags));
    fd = std::move(next);
  }
  return fd;
}

// A ".git" file does not count: it only points to a git folder kept elsewhere, so deleting this
// folder would not delete the history.
bool holds_own_history(int folder) {
  struct stat st {};
  return exists_at(folder, ".git", &st) && S_ISDIR(st.st_mode) && holds_repository(folder);
}

// The first folder below `folder` (not `folder` itself) that holds a
// repository in its own ".git" folder, as a path below `shown`; empty when
// there is none. Links are not followed.
GitResult<std::string> history_below(int folder, const std::string& shown) {
  auto names = folder_names(folder);
  if (!names) return fail(names.error());
  for (const auto& name : *names) {
    struct stat st {};
    if (name == ".git" || !exists_at(folder, name, &st) || !S_ISDIR(st.st_mode)) continue;
    UniqueFd sub(::openat(folder, name.c_str(), kFolderFlags));
    // A folder that cannot be opened is an error and not skipped, as a repository inside it would
    // otherwise go unnoticed.
    if (!sub) return fail(io_error(errno));
    const std::string here = shown + "/" + name;
    if (holds_own_history(sub.get())) return here;
    auto deeper = history_below(sub.get(), here);
    // A failure and a found path both end the search; only an empty answer moves on to the next
    // name.
    if (!deeper || !deeper->empty()) return deeper;
  }
  return std::string();
}

// The folder git keeps submodules' git folders in, canonical as far as it
// exists.
GitResult<std::string> modules_folder(const std::string& repo_path, const std::string& root) {
  // The answer may be relative and is then joined to `root`. It is made canonical because
  // collect_links compares canonical git folders with it, and a link in its path would make them
  // look unrelated.
  auto out = run_git_stdout(repo_path, {"rev-parse", "--git-path", "modules"}, GitAccess::read);
  if (!out) return fail(out.error());
  std::string path(trim_unicode(*out));
  path = lexical_normal(path.starts_with('/') ? path : root + "/" + path);
  int error = 0;
  if (std::string canonical = canonical_path(path, error); !canonical.empty()) return canonical;
  // The folder itself may not exist yet. Its parent is then made canonical and the last part put
  // back; if that fails too, the path normalized by name is returned.
  const std::size_t slash = path.rfind('/');
  std::string parent = canonical_path(path.substr(0, slash), error);
  if (parent.empty()) return path;
  return parent + path.substr(slash);
}

// A name git would take for a submodule's folder below "modules": none of
// its parts may climb out.
bool safe_submodule_name(std::string_view name) {
  // Both slashes separate parts, so "a/../b" and "a\..\b" are refused, while "a..b" passes because
  // no whole part equals "..". Empty names and those with a leading slash are refused as well.
  if (name.empty() || name.front() == '/') return false;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = name.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(pos, end - pos) == "..") return false;
    pos = end + 1;
  }
  return true;
}

// The list reaches git as an input file, which can carry NUL bytes and is not bound by the length
// limit on arguments. `input` must live until git has ended, since its destructor deletes the
// file.
GitResult<void> write_list_and_run(const std::string& repo_path, const std::vector<std::string>& args,
                                   std::string_view list) {
  auto input = TempFile::create(list);
  if (!input) return fail(input.error());
  auto run = run_git_with_input(repo_path, args, GitAccess::change, input->path());
  if (!run) return fail(run.error());
  return {};
}

// The last path is NUL-ended too. No path can hold a NUL, so names with newlines or quotes need no
// escaping.
std::string nul_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& path : paths) out.append(path).push_back('\0');
  return out;
}

// The ".git" files at and below `folder` that link a folder to a git folder
// inside `modules`, each with the place its folder will have.
GitResult<void> collect_links(int folder, const std::string& old_place, const std::string& new_place,
                              const std::string& modules, std::vector<SubmoduleLink>& links) {
  struct stat st {};
  if (exists_at(folder, ".git", &st) && S_ISREG(st.st_mode)) {
    // A file over 4096 bytes or one that cannot be read is passed over as if it were no link.
    auto content = read_file_at(folder, ".git", 4096);
    if (content && content->starts_with("gitdir:")) {
      std::string named(trim_unicode(std::string_view(*content).substr(7)));
      // A relative link counts from the folder it lies in, which is still at `old_place`:
      // "../../.git/modules/a" in "/r/libs/a" becomes "/r/.git/modules/a".
      const std::string lexical = lexical_normal(named.starts_with('/') ? named : old_place + "/" + named);
      int error = 0;
      std::string git_dir = canonical_path(lexical, error);
      // Only git folders below `modules` are recorded; a link leading elsewhere, or to a place
      // that does not resolve, is left as it is.
      if (!git_dir.empty() && path_lies_under(git_dir, modules)) {
        // `folder` belongs to the caller and may be closed before the link is used, so the record
        // gets a descriptor of its own. It keeps referring to the same folder after a rename.
        UniqueFd held(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (!held) return fail(io_error(errno));
        links.push_back({std::move(held), new_place, std::move(git_dir), static_cast<mode_t>(st.st_mode & 07777)});
      }
    }
  }
  // The walk goes on below a folder whose link was recorded, because submodules can hold
  // submodules.
  auto names = folder_names(folder);
  if (!names) return fail(names.error());
  for (const auto& name : *names) {
    struct stat sub_st {};
    if (name == ".git" || !exists_at(folder, name, &sub_st) || !S_ISDIR(sub_st.st_mode)) continue;
    UniqueFd sub(::openat(folder, name.c_str(), kFolderFlags));
    if (!sub) return fail(io_error(errno));
    // Both places grow by the same name, so each nested link records where its folder will be
    // after the move.
    if (auto ok = collect_links(sub.get(), old_place + "/" + name, new_place + "/" + name, modules, links); !ok)
      return ok;
  }
  return {};
}

}  // namespace

// Reads entries with or without a leading tag: "H 100644 OID 0<TAB>src/a.c" gives tag 'H', mode
// "100644", the id, stage "0" and path "src/a.c". Without a tag, `entry.tag` keeps its default.
// Tokens lacking the tab or one of the three fields are dropped.
std::vector<IndexEntry> parse_index_listing(std::string_view listing) {
  std::vector<IndexEntry> entries;
  for_each_nul_token(listing, [&](std::string_view token) {
    IndexEntry entry;
    if (token.size() > 2 && token[1] == ' ' && !(token[0] >= '0' && token[0] <= '9')) {
      entry.tag = token[0];
      token.remove_prefix(2);
    }
    // Only the first tab separates; later ones belong to the path.
    const std::size_t tab = token.find('\t');
    if (tab == std::string_view::npos) return;
    std::string_view fields[3];
    if (split_fields(token.substr(0, tab), ' ', fields) != 3) return;
    entry.mode = std::string(fields[0]);
    entry.oid = std::string(fields[1]);
    entry.stage = std::string(fields[2]);
    entry.path = std::string(token.substr(tab + 1));
    entries.push_back(std::move(entry));
  });
  return entries;
}

// Mode 160000 is how git records a submodule's commit in the index. A path listed at several
// stages comes back once for each.
std::vector<std::string> gitlink_paths(const std::vector<IndexEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries)
    if (entry.mode == "160000") paths.push_back(entry.path);
  return paths;
}

// Expects `path` to be `from` or to lie below it, and does not test this. With "lib" moved to
// "src/lib", "lib/a.c" keeps its tail "/a.c" and becomes "src/lib/a.c".
std::string moved_path(const std::string& path, const std::string& from, const std::string& to) {
  return path == from ? to : to + path.substr(from.size());
}

// Must run before the files move, because diff-files looks at the work tree under `from`. The
// paths in `intent_to_add` are the old ones.
GitResult<IndexMove> read_index_move(const std::string& repo_path, const std::string& from, std::string_view listing) {
  IndexMove move{parse_index_listing(listing), {}};
  // The empty blob's id is only a hint, since a staged empty file has it too. Without it no entry
  // can be intent-to-add, and the extra git run is saved.
  bool maybe_intended = false;
  for (const auto& entry : move.entries)
    maybe_intended = maybe_intended || entry.oid == kEmptyBlobSha1 || entry.oid == kEmptyBlobSha256;
  if (!maybe_intended) return move;
  // Git compares an entry only intended to be added as a file added in the
  // work tree; no other entry shows so.
  auto out = run_git_stdout(
      repo_path, {"--literal-pathspecs", "diff-files", "--raw", "-z", "--diff-filter=A", "--", from}, GitAccess::read);
  if (!out) return fail(out.error());
  NulTokens tokens(*out);
  for (std::string_view token; tokens.next(token);) {
    // In the raw -z form, a token starting with ':' holds modes and ids, and the token after it is
    // the path. Taking both in one turn keeps a path that itself starts with ':' from being read
    // as a new record.
    if (!token.starts_with(':')) continue;
    std::string_view path;
    if (tokens.next(path)) move.intent_to_add.emplace_back(path);
  }
  return move;
}

// Replays the entries at their new paths in up to four git runs. Contents and stages go first,
// because the assume-unchanged and skip-worktree flags can be set only on paths the index already
// holds. A failed run returns at once and leaves the earlier ones in effect.
GitResult<void> apply_index_move(const std::string& repo_path, const IndexMove& move, const std::string& from,
                                 const std::string& to) {
  auto intended = [&](const std::string& path) {
    return std::find(move.intent_to_add.begin(), move.intent_to_add.end(), path) != move.intent_to_add.end();
  };
  // Mode 0 tells update-index to remove the path; the id beside it is just zeros of the right
  // length, 40 or 64. The removals stand before all additions, so none can take away an entry this
  // same list has added.
  std::string info;
  for (const auto& entry : move.entries)
    info.append("0 ").append(std::string(entry.oid.size(), '0')).append("\t").append(entry.path).push_back('\0');
  std::vector<std::string> assumed, skipped, added;
  for (const auto& entry : move.entries) {
    const std::string path = moved_path(entry.path, from, to);
    // Index-info has no way to say "intended to be added": the entry would come back as a staged
    // empty file. Such paths are only removed here and added again at the end.
    if (intended(entry.path)) {
      added.push_back(path);
      continue;
    }
    info.append(entry.mode).append(" ").append(entry.oid).append(" ").append(entry.stage).append("\t").append(path);
    info.push_back('\0');
    // The tag is in the style of `ls-files -v`: lower case means assume-unchanged, and 'S' means
    // skip-worktree. An 's' carries both flags, so its path goes into both lists.
    if (entry.tag >= 'a' && entry.tag <= 'z') assumed.push_back(path);
    if (entry.tag == 'S' || entry.tag == 's') skipped.push_back(path);
  }
  if (auto ok = write_list_and_run(repo_path, {"update-index", "-z", "--index-info"}, info); !ok) return ok;
  if (!assumed.empty())
    if (auto ok =
            write_list_and_run(repo_path, {"update-index", "--assume-unchanged", "-z", "--stdin"}, nul_list(assumed));
        !ok)
      return ok;
  if (!skipped.empty())
    if (auto ok =
            write_list_and_run(repo_path, {"update-index", "--skip-worktree", "-z", "--stdin"}, nul_list(skipped));
        !ok)
      return ok;
  if (!added.empty()) {
    // Only the index changes: git looks at the files, it writes none.
    auto list = TempFile::create(nul_list(added));
    if (!list) return fail(list.error());
    // Without --force git would refuse a path that is ignored at its new place. Literal pathspecs
    // keep a name such as "a*.c" from matching other files.
    if (auto ok = run_git_checked(repo_path,
                                  {"--literal-pathspecs", "add", "--force", "--intent-to-add",
                                   "--pathspec-from-file=" + list->path(), "--pathspec-file-nul"},
                                  GitAccess::change);
        !ok)
      return ok;
  }
  return {};
}

// A missing .gitmodules is not an error: the result has `present_` unset and no names, so name_for
// finds nothing and rewrite does nothing.
GitResult<Gitmodules> Gitmodules::read(const std::string& repo_path, const std::string& root) {
  Gitmodules file;
  file.repo_path_ = repo_path;
  file.root_ = root;
  auto top = open_top(root);
  if (!top) return fail(top.error());
  struct stat st {};
  // A link or anything else in its place is no .gitmodules of ours to edit.
  if (!exists_at(top->get(), ".gitmodules", &st) || !S_ISREG(st.st_mode)) return file;
  // The file was there a moment ago, so here an empty answer is a failure: it is unreadable, was
  // replaced, or exceeds 64 MiB.
  auto content = read_file_at(top->get(), ".gitmodules", std::size_t{64} << 20);
  if (!content) return fail(GitError::parse(".gitmodules could not be read"));
  file.present_ = true;
  file.content_ = std::move(*content);
  file.mode_ = st.st_mode & 07777;

  // A rewrite ends by staging one version of the file, which would settle a merge conflict
  // silently, so any stage but "0" is refused. An untracked file lists nothing and passes.
  auto staged =
      run_git_stdout(repo_path, {"--literal-pathspecs", "ls-files", "-s", "-z", "--", ".gitmodules"}, GitAccess::read);
  if (!staged) return fail(staged.error());
  for (const auto& entry : parse_index_listing(*staged))
    if (entry.stage != "0")
      return fail(GitError::parse("Cannot change unmerged .gitmodules, resolve merge conflicts first"));

  // Git parses a copy of the bytes just read, so `names_` matches `content_` even if the work tree
  // file changes meanwhile.
  auto copy = TempFile::create(file.content_);
  if (!copy) return fail(copy.error());
  auto listed = run_git_raw(
      repo_path, {"config", "--file", copy->path(), "-z", "--get-regexp", "^submodule\\..*\\.path$"}, GitAccess::read);
  if (!listed) return fail(listed.error());
  // Exit code 1: no submodule is named.
  if (listed->code != 0 && listed->code != 1)
    return fail(classify_git_failure(listed->stdout_text, listed->stderr_text, listed->code));
  // Each token is the key, a newline and the value: "submodule.libs/a.path", then "libs/a".
  // Cutting 10 characters in front and 5 at the end leaves the name "libs/a". The cut goes by
  // length because a name may contain dots.
  for_each_nul_token(listed->stdout_text, [&](std::string_view token) {
    const std::size_t line = token.find('\n');
    if (line == std::string_view::npos) return;
    std::string_view key = token.substr(0, line);
    constexpr std::string_view kSection = "submodule.";
    constexpr std::string_view kKey = ".path";
    // Also keeps the subtraction below from wrapping around on a short key.
    if (key.size() <= kSection.size() + kKey.size()) return;
    key = key.substr(kSection.size(), key.size() - kSection.size() - kKey.size());
    file.names_.emplace_back(std::string(key), std::string(token.substr(line + 1)));
  });
  return file;
}

// The first name listed for the path wins; an empty string means no submodule is named for it.
std::string Gitmodules::name_for(const std::string& path) const {
  for (const auto& [name, named] : names_)
    if (named == path) return name;
  return {};
}

// Each edit holds the arguments that follow `config --file COPY`. All of them must succeed on the
// copy before the work tree file is touched. `content_` is not updated, so a second call would
// start from the text first read and lose the earlier edits; pass all edits in one call.
GitResult<void> Gitmodules::rewrite(const std::vector<std::vector<std::string>>& edits) const {
  if (!present_ || edits.empty()) return {};
  auto copy = TempFile::create(content_);
  if (!copy) return fail(copy.error());
  for (const auto& edit : edits) {
    std::vector<std::string> args{"config", "--file", copy->path()};
    args.insert(args.end(), edit.begin(), edit.end());
    if (auto ok = run_git_checked(repo_path_, args, GitAccess::change); !ok) return ok;
  }
  auto content = read_temp(*copy);
  if (!content) return fail(content.error());
  auto top = open_top(root_);
  if (!top) return fail(top.error());
  // The work tree file changes before the index, and a failure in the staging steps below leaves
  // it changed but not staged.
  if (auto ok = replace_file_at(top->get(), ".gitmodules", *content, mode_); !ok) return ok;
  // Staged from our own copy, filtered as git filters .gitmodules.
  auto oid =
      run_git_stdout(repo_path_, {"hash-object", "-w", "--path=.gitmodules", "--", copy->path()}, GitAccess::change);
  if (!oid) return fail(oid.error());
  // --add lets the entry in when .gitmodules was not tracked before. The id is trimmed because
  // hash-object ends it with a newline.
  return run_git_checked(
      repo_path_,
      {"update-index", "--add", "--cacheinfo", "100644," + std::string(trim_unicode(*oid)) + ",.gitmodules"},
      GitAccess::change);
}

// Expects each path in `submodules` to be `normal` or to lie below it. With none, the result is
// empty and both later steps do nothing. Every refusal comes from here, before any history has
// moved.
GitResult<SubmoduleRemoval> SubmoduleRemoval::check(const std::string& repo_path, const std::string& root,
                                                    const WorkTreeEntry& entry, const std::string& relative,
                                                    const std::string& normal,
                                                    const std::vector<std::string>& submodules) {
  SubmoduleRemoval removal;
  removal.repo_path_ = repo_path;
  removal.root_ = root;
  removal.paths_ = submodules;
  if (submodules.empty()) return removal;
  auto gitmodules = Gitmodules::read(repo_path, root);
  if (!gitmodules) return fail(gitmodules.error());
  removal.gitmodules_ = std::move(*gitmodules);
  auto refuse = [&](const std::string& repository) {
    if (repository == normal) return fail(path_error(relative, "is a repository of its own"));
    return fail(path_error(relative, "holds the repository '" + repository + "' of its own"));
  };
  for (const auto& path : submodules) {
    // For `normal` "libs" and path "libs/a", the size plus one skips "libs/" and leaves "a".
    UniqueFd folder =
        open_below(entry, path == normal ? std::string_view() : std::string_view(path).substr(normal.size() + 1));
    if (!folder) continue;  // not checked out
    // A repository deeper inside would go with the folder, history and all.
    auto deeper = history_below(folder.get(), path);
    if (!deeper) return fail(deeper.error());
    if (!deeper->empty()) return refuse(*deeper);
    if (!holds_own_history(folder.get())) continue;
    // Its history moves where git keeps a submodule's, under the name
    // .gitmodules gives it; without one it is a repository of its own.
    const std::string name = removal.gitmodules_.name_for(path);
    if (name.empty() || !safe_submodule_name(name)) return refuse(path);
    // Git is asked for the folder once, when the first embedded history turns up.
    if (removal.modules_.empty()) {
      auto modules = modules_folder(repo_path, root);
      if (!modules) return fail(modules.error());
      removal.modules_ = std::move(*modules);
    }
    struct stat st {};
    const std::string target = removal.modules_ + "/" + name;
    // lstat does not follow links, so even a dangling link counts as taken.
    if (::lstat(target.c_str(), &st) == 0)
      return fail(GitError::parse("'" + path + "' keeps its history in its own folder, and '" + target +
                                  "' where it would go is taken"));
    // The open folder goes into the record, so keep_histories renames out of the very folder
    // examined here.
    removal.embedded_.push_back({std::move(folder), path, name});
  }
  return removal;
}

// Must run before the folders are deleted, as it takes each ".git" folder out of them. It stops at
// the first failure, and histories already moved stay at their new place.
GitResult<void> SubmoduleRemoval::keep_histories() {
  for (auto& embedded : embedded_) {
    const std::filesystem::path target = modules_ + "/" + embedded.name;
    std::error_code error;
    // A name may contain slashes: "libs/a" needs the folder "modules/libs" first.
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(io_error(error.value()));
    UniqueFd parent(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return fail(io_error(errno));
    // A rename cannot cross file systems; in that case it fails and the history stays where it
    // was.
    if (::renameat(embedded.folder.get(), ".git", parent.get(), target.filename().c_str()) != 0)
      return fail(io_error(errno));
    // As git leaves an absorbed submodule's folder.
    if (auto ok = run_git_checked(repo_path_,
                                  {"config", "--file", target.string() + "/config", "core.worktree",
                                   relative_path(target.string(), root_ + "/" + embedded.path)},
                                  GitAccess::change);
        !ok)
      return ok;
  }
  return {};
}

// Drops the whole section of each removed submodule. Paths without a name add no edit, and with no
// edits .gitmodules is neither rewritten nor staged.
GitResult<void> SubmoduleRemoval::forget() const {
  std::vector<std::vector<std::string>> edits;
  for (const auto& path : paths_)
    if (std::string name = gitmodules_.name_for(path); !name.empty())
      edits.push_back({"--remove-section", "submodule." + name});
  return gitmodules_.rewrite(edits);
}

// Must run while the folders are still at `from`, because relative links are resolved against
// their old place. The descriptors kept in `links_` stay valid through the rename.
GitResult<SubmoduleMove> SubmoduleMove::check(const std::string& repo_path, const std::string& root,
                                              const WorkTreeEntry& source, const std::string& from,
                                              const std::string& to, const std::vector<std::string>& submodules) {
  SubmoduleMove move;
  move.repo_path_ = repo_path;
  move.from_ = from;
  move.to_ = to;
  move.paths_ = submodules;
  if (submodules.empty()) return move;
  auto gitmodules = Gitmodules::read(repo_path, root);
  if (!gitmodules) return fail(gitmodules.error());
  move.gitmodules_ = std::move(*gitmodules);
  auto modules = modules_folder(repo_path, root);
  if (!modules) return fail(modules.error());
  for (const auto& path : submodules) {
    UniqueFd folder =
        open_below(source, path == from ? std::string_view() : std::string_view(path).substr(from.size() + 1));
    // A submodule that is not checked out has no link to mend, but its path stays in `paths_`, so
    // reconnect still updates .gitmodules.
    if (!folder) continue;
    if (auto ok = collect_links(folder.get(), root + "/" + path, root + "/" + moved_path(path, from, to), *modules,
                                move.links_);
        !ok)
      return fail(ok.error());
  }
  return move;
}

GitResult<void> SubmoduleMove::reconnect() const {
  for (const auto& link : links_) {
    if (auto ok = replace_file_at(link.folder.get(), ".git", "gitdir: " + relative_path(link.now, link.git_dir) + "\n",
                                  link.mode);
        !ok)
      return ok;
    if (auto ok = run_git_checked(
            repo_path_,
            {"config", "--file", link.git_dir + "/config", "core.worktree", relative_path(link.git_dir, link.now)},
            GitAccess::change);
        !ok)
      return ok;
  }
  std::vector<std::vector<std::string>> edits;
  // Only the path value changes. The submodule keeps its name, so its git folder below "modules"
  // can stay where it is.
  for (const auto& path : paths_)
    if (std::string name = gitmodules_.name_for(path); !name.empty())
      edits.push_back({"submodule." + name + ".path", moved_path(path, from_, to_)});
  return gitmodules_.rewrite(edits);
}

}  // namespace bw
