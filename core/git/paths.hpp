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
GitResult<std::string> work_tree_top(const std::string& repo_path);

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

// Absolute target of a path that may not exist yet: its deepest existing
// ancestor canonical (links followed), the rest appended.
GitResult<std::string> resolve_for_write(const std::string& repo_path, const std::string& relative);

// Whether git's index holds the path, or something below it (literal paths).
bool is_tracked(const std::string& repo_path, const std::string& relative);
bool has_tracked_below(const std::string& repo_path, const std::string& relative);
bool path_is_tracked(const std::string& repo_path, const std::string& relative);

// Refuses when one of `listed` (paths git holds as a file or link, relative
// to `root`) is a folder in the work tree with anything in it: git would
// replace that folder, and its untracked files with it.
GitResult<void> refuse_folder_over_file(const std::string& root, const std::vector<std::string>& listed);

// The paths of a NUL-separated "ls-tree -z" or "ls-files -s -z" listing
// ("MODE ...<tab>PATH") that git holds as files or links: a submodule's
// entry names a folder by right.
std::vector<std::string> listed_files(std::string_view listing);

// Refuses `name` (one component) when it holds U+FFFD and another entry of
// `folder`, whose name is not valid UTF-8, decodes to it: the page got that
// other name with U+FFFD in place of its bad bytes, so which of the two is
// meant cannot be told.
GitResult<void> refuse_undecodable_twin(int folder, std::string_view name);

// refuse_undecodable_twin for each component of `relative` below the
// canonical `root`, as far as its folders exist: the check of every path a
// command changes.
GitResult<void> refuse_ambiguous_name(const std::string& root, std::string_view relative);

// The same from a folder of the work tree; no git run unless the path holds
// U+FFFD.
GitResult<void> refuse_ambiguous_repo_path(const std::string& repo_path, const std::string& relative);

// Opens an existing file of the work tree with `flags` (O_NOFOLLOW added),
// links inside the work tree resolved first, the opened file checked to be the
// one inside it. `missing` is set when there is no such file.
GitResult<UniqueFd> open_repo_file(const std::string& repo_path, const std::string& relative, int flags, bool& missing);

// Top folder joined with the relative path, links not followed: for targets
// that may not exist yet.
GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative);

// Canonical path of an existing file or folder inside the work tree.
GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative);

// The paths of a `diff-index -z --no-renames` raw listing that the tree
// holds as a file or link and the work tree no longer has as one: deleted,
// or replaced by a folder. A submodule's entry names a folder by right.
std::vector<std::string> files_gone_from_work_tree(std::string_view raw);

// Refuses when putting `target`'s files in place, as a stash, an autostash,
// a hard reset, a forced switch or discarding all do, would delete untracked
// or ignored files: git replaces a real folder that stands where `target`
// holds a file, and everything in it. `target` is a revision; one that git
// cannot resolve replaces nothing, and git's own run then says why. Two git
// runs on a clean work tree (no file walk), a third only when such a folder
// exists.
GitResult<void> refuse_untracked_loss(const std::string& repo_path, const std::string& target);

}  // namespace bw
