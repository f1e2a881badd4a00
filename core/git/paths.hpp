// Checks of repository-relative paths before they reach git or the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

// Whether `path` is `folder` or lies below it, compared by whole components
// ("/a/b" lies under "/a", "/ab" does not). Both should be canonical.
bool path_lies_under(std::string_view path, std::string_view folder);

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

// Refuses when one of `listed` (paths git holds as a file or link, relative
// to `root`) is a folder in the work tree with anything in it: git would
// replace that folder, and its untracked files with it.
GitResult<void> refuse_folder_over_file(const std::string& root, const std::vector<std::string>& listed);

// The paths of a NUL-separated "ls-tree -z" or "ls-files -s -z" listing
// ("MODE ...<tab>PATH") that git holds as files or links: a submodule's
// entry names a folder by right.
std::vector<std::string> listed_files(std::string_view listing);

// The canonical form of an existing path: absolute, every link resolved.
// Empty, with `error` set, when it does not exist or cannot be read.
std::string canonical_path(const std::string& path, int& error);

// Opens `folder`, a canonical path at or below the canonical `root`, as an
// O_PATH descriptor without following any link on the way (openat2 with
// RESOLVE_BENEATH where the kernel has it, else one O_NOFOLLOW step per
// component): a folder swapped for a link since it was resolved fails with
// ELOOP instead of carrying the caller out of the work tree. Empty, with
// `error` set, on failure.
UniqueFd open_folder_beneath(const std::string& root, const std::string& folder, int& error);

// Makes open_folder_beneath take the step-by-step walk, as on a kernel
// without openat2.
void use_folder_walk_for_test(bool walk);

// The names in an open folder ("." and ".." left out).
GitResult<std::vector<std::string>> folder_names(int folder);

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

// The folder holding an entry of the work tree, opened (O_PATH) and checked
// to lie inside it, with the entry's own name: act through `*at` calls on the
// descriptor, so what was checked is what is used.
struct RepoEntryParent {
  UniqueFd folder;
  std::string name;
};
GitResult<RepoEntryParent> open_repo_parent(const std::string& repo_path, const std::string& relative);

// Opens an existing file of the work tree with `flags` (O_NOFOLLOW added),
// links inside the work tree resolved first, the opened file checked to be the
// one inside it. `missing` is set when there is no such file.
GitResult<UniqueFd> open_repo_file(const std::string& repo_path, const std::string& relative, int flags, bool& missing);

// Top folder joined with the relative path, links not followed: for targets
// that may not exist yet.
GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative);

// Canonical path of an existing file or folder inside the work tree.
GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative);

}  // namespace bw

namespace bw {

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
