// The ground floor under the path checks: file-system steps that run no git
// and know no command. Links are never followed where a step says so, and a
// folder swapped for a link on the way is refused rather than walked.
#pragma once

#include <sys/stat.h>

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

// Whether the folder open as `folder` is a repository of its own, as git
// counts one when it lists the work tree: its ".git" is a folder git can open
// (a valid HEAD, objects and refs, in its common folder when it names one),
// or a file "gitdir: <path>" naming such a folder. A ".git" file that cannot
// be read counts, as git counts it; an empty ".git" folder does not.
bool holds_repository(int folder);

// Whether a path exists, a link counted as itself.
bool exists_no_follow(const std::string& path, struct stat* st = nullptr);

}  // namespace bw
