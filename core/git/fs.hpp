// The ground floor under the path checks: file-system steps that run no git
// and know no command. Links are never followed where a step says so, and a
// folder swapped for a link on the way is refused rather than walked.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

// The canonical form of an existing path: absolute, every link resolved.
// Empty, with `error` set, when it does not exist or cannot be read.
std::string canonical_path(const std::string& path, int& error);

// Whether `path` is `folder` or lies below it, compared by whole components
// ("/a/b" lies under "/a", "/ab" does not). Both should be canonical.
bool path_lies_under(std::string_view path, std::string_view folder);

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

// An entry of an open folder, links not followed.
bool exists_at(int folder, const std::string& name, struct stat* st = nullptr);

// A repository's git folders as git finds them: the git folder (".git", the
// folder a "gitdir:" file names, or a bare repository's own folder) and the
// common folder holding its refs and objects: the git folder itself, or the
// one its "commondir" names (a linked worktree's). The paths are spelled from
// the path given, as git joins them; `common` is the folder itself.
struct GitFolders {
  std::string git_dir;
  std::string common_dir;
  UniqueFd common;  // O_PATH
};

// What the ".git" of a folder is to git: nothing it would take (missing, an
// empty or broken folder, a file that names no git folder), a repository, or
// a file git could not read, which git still counts as one.
enum class DotGit { none, repository, unreadable };

// The one reader of ".git": its entry in the folder open as `folder`
// (spelled `path`) read as git reads it. A folder is taken when git could
// open it as its git folder (a valid HEAD, objects and refs, in its common
// folder when it names one); a file "gitdir: PATH" for the folder it names,
// relative to the folder holding the file. The folders go to `found` when it
// is a repository.
DotGit read_dot_git(int folder, const std::string& path, GitFolders* found = nullptr);

// The folder open as `folder` (spelled `path`) as a git folder itself, as
// git takes a bare repository or a folder inside ".git": nothing when git
// could not open it as one.
std::optional<GitFolders> read_git_folder(int folder, const std::string& path);

// Whether the folder open as `folder` is a repository of its own, as git
// counts one when it lists the work tree (read_dot_git): a ".git" file that
// cannot be read counts, an empty ".git" folder does not.
bool holds_repository(int folder);

// "DEV:INO" of an open file: the same for every path that reaches it (a
// link, a bind mount); empty when it cannot be read.
std::string file_identity(int fd);

// Whether a path exists, a link counted as itself.
bool exists_no_follow(const std::string& path, struct stat* st = nullptr);

}  // namespace bw
