// Checks of repository-relative paths before they reach git or the file system.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/fs.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

// Canonical top folder of the work tree holding `repo_path`.
GitResult<std::string> repo_root(const std::string& repo_path);

// The top of the work tree that `repo_path` must itself be: a folder inside
// a work tree is refused, since git runs there would read paths against it
// while the file steps read them against the top. A top that git confirmed
// is remembered while it holds a ".git", so most calls make no git run.
// With `top_only` false a folder inside a work tree answers that top.
GitResult<std::string> work_tree_top(const std::string& repo_path, bool top_only = true);

// Forgets the remembered tops, so a test sees the first call again.
void forget_work_tree_tops_for_test();

// Refuses empty, absolute and escaping ("..") relative paths, and a NUL
// character (the file system would cut the name there).
GitResult<void> validate_repo_relative_path(const std::string& relative);

// Refuses a path with a ".git" component anywhere (a nested repository's
// too; letter case ignored, as git does): the Git folder is not part of the
// work tree, so nothing that deletes or writes may reach into it.
GitResult<void> refuse_git_dir_path(std::string_view path);

// validate_repo_relative_path and refuse_git_dir_path: the check of every
// path that a command deletes or writes.
GitResult<void> validate_repo_write_path(const std::string& relative);

// Refuses a path for a new entry that is not written plainly: a closing "/",
// an empty or a "." part. The name the page shows for the new entry is the
// one it sent, so "x/" must not quietly make "x".
GitResult<void> refuse_unplain_new_path(std::string_view relative);

// Refuses a path whose folders (all but its last part) go through a link or
// into a submodule or a repository of its own: git answers for the spelled
// path, so a file step must never reach another file. `root` is canonical.
GitResult<void> refuse_linked_or_nested_parent(const std::string& root, std::string_view relative);

// The plain names of a relative path: "" and "." parts dropped, so "d/",
// "d/." and "./d" all name "d" for git and for the file steps alike.
std::vector<std::string> path_components(std::string_view relative);

// A relative path as every changing command names a work-tree entry:
// `repo_path` must be the top of its work tree, the path valid, outside any
// ".git", not ambiguous, short enough to open, and none of its folders a
// link or a repository of its own. `normal` is the one spelling git runs
// and file steps share.
struct EntryPath {
  std::string root;  // canonical
  std::vector<std::string> parts;
  std::string normal;
};
GitResult<EntryPath> check_entry_path(const std::string& repo_path, const std::string& relative);

// A path resolved against the file system: its deepest existing ancestor,
// canonical and checked to lie in the work tree outside ".git", and the
// names below it that do not exist yet.
struct ResolvedPath {
  std::string existing;
  std::vector<std::string> missing;
  std::string path() const;
};
// A link counts as existing whether or not it resolves, so a dangling link
// cannot let a later mkdir land wherever it points.
GitResult<ResolvedPath> resolve_path_parts(const std::string& root, const std::vector<std::string>& parts);

// Runs once a target has been resolved and before anything acts on it, so a
// test can change the tree in that gap. Null in the program.
inline void (*g_after_resolve_for_test)() = nullptr;

// Opens the resolved folder beneath the top, no link followed; its missing
// names are made (`make`) or fail as the system would, each step relative to
// the descriptor before it.
GitResult<UniqueFd> open_resolved_folder(const std::string& root, const ResolvedPath& resolved, bool make);

// An entry of the work tree as it is acted on: the folder holding it, opened
// without following any link since the check, and its name there.
struct WorkTreeEntry {
  UniqueFd folder;
  std::string name;
};
// The entry named by `parts` (not empty) below `path.root`, its missing
// folders made when `make` is set.
GitResult<WorkTreeEntry> open_entry(const EntryPath& path, const std::vector<std::string>& parts, bool make);

// An entry that must exist ("'{path}' no longer exists" otherwise), never the
// top folder itself.
struct ExistingEntry {
  EntryPath path;
  WorkTreeEntry entry;
};
GitResult<ExistingEntry> open_existing_entry(const std::string& repo_path, const std::string& relative);

GitError top_folder_error();
// A file-system failure: the system's text alone.
GitError io_error(int error);
// "'{path}' {rest}", the path as the caller sent it.
GitError path_error(const std::string& path, std::string_view rest);
// Whether an error is the system's "No such file or directory".
bool is_missing_error(const GitError& error);

// Refuses an entry that is, or holds below it, a repository of its own:
// removing it would remove that repository's history. The folders named in
// `submodules` (paths like `normal`) are git's own to handle and are skipped.
GitResult<void> refuse_repository_in(const WorkTreeEntry& entry, const std::string& relative, const std::string& normal,
                                     const std::vector<std::string>& submodules = {});

// The submodules of a NUL-separated "ls-tree -z" or "ls-files -s -z"
// listing (its gitlink entries).
std::vector<std::string> listed_submodules(std::string_view listing);

// After a restore or discard: git leaves a submodule's own changes alone, so
// success must not be answered while one of `submodules` still shows as
// changed in the work tree.
GitResult<void> refuse_submodule_changes_left(const std::string& repo_path, const std::vector<std::string>& submodules);

// Whether git's index holds the path, or something below it (literal paths).
bool is_tracked(const std::string& repo_path, const std::string& relative);
bool has_tracked_below(const std::string& repo_path, const std::string& relative);
bool path_is_tracked(const std::string& repo_path, const std::string& relative);

// Refuses `name` (one component) when it holds U+FFFD and another entry of
// `folder`, whose name is not valid UTF-8, decodes to it: the page got that
// other name with U+FFFD in place of its bad bytes, so which of the two is
// meant cannot be told.
GitResult<void> refuse_undecodable_twin(int folder, std::string_view name);

// Refuses a path holding U+FFFD when another name reads the same: in a
// folder on the way to it (refuse_undecodable_twin, as far as its folders
// exist), in the index or in HEAD (a deleted or staged row shows such a name
// too), or among the files that `commit`, when given, changed. `root` is the
// canonical top. No git run unless the path holds U+FFFD.
GitResult<void> refuse_ambiguous_name(const std::string& root, std::string_view relative, std::string_view commit = {});

// Opens an existing file of the work tree with `flags` (O_NOFOLLOW added),
// resolved by resolve_repo_path, the opened file checked to be the one
// inside it. `missing` is set when there is no such file.
GitResult<UniqueFd> open_repo_file(const std::string& repo_path, const std::string& relative, int flags, bool& missing);

// The check of a path that a command names to git or may create: valid, not
// ambiguous (refuse_ambiguous_name, with `commit` for a row of that commit),
// joined to the top folder of the work tree holding `repo_path`, links not
// followed. The top is found without a git run once git confirmed it.
GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative,
                                      std::string_view commit = {});

// The check of an existing file or folder that a command reads: the same,
// then canonical (links followed) and inside the work tree.
GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative);
// The same, with the top it was checked against; `missing` is set when the
// failure is that nothing is there.
GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative, std::string& root,
                                         bool& missing);

// An entry of a `diff-index -z --no-renames` or `diff-files -z --no-renames`
// raw listing that the source holds and the work tree does not have as git
// would put it: status "D" (missing, or something else in its place), or a
// submodule the index holds with something else in its place ("T"). Any
// other type change is a tracked change, which git keeps or discards.
struct GoneEntry {
  std::string path;
  bool submodule = false;  // the source holds a submodule: a folder by right
  bool retyped = false;    // "T": the index holds it, so git lists no other there
  bool link = false;       // the source holds a link
  std::string blob{};      // the source's object
};
std::vector<GoneEntry> entries_gone_from_work_tree(std::string_view raw);

// What a command puts in place wholesale: a stash, an autostash, a forced
// switch, a hard reset and discarding all write a commit's files; discarding
// or restoring a path writes the index's or HEAD's files below it.
struct WorkTreeWrite {
  std::string source{};  // a revision; empty for the index
  std::string path{};    // only this path and what is below it; empty for all
  // The command deletes untracked files itself (discarding all): only ignored
  // files and repositories of their own are at stake.
  bool untracked_go = false;
};

// Refuses, changing nothing, when an entry git does not track (an untracked
// or ignored file or link, a folder holding such, a repository of its own)
// meets a path the command writes in one of three ways:
//   it is that path:                  "'x' is not tracked and would be overwritten"
//   it is a file where a folder goes: "'d' is now a file, and it is not tracked"
//     (a submodule's folder too)
//   it is a folder where a file goes: "'d' is now a folder, and untracked files are in it"
// An untracked file or link holding just what would be written loses nothing
// and passes. A revision git cannot resolve writes nothing; the command's own
// run says why. Two git runs (no walk over the files); more only when
// something stands where a path is written.
GitResult<void> refuse_work_in_the_way(const std::string& repo_path, const WorkTreeWrite& write);

}  // namespace bw
