// The changed paths of one commit and the patch of one of its files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/status.hpp"

namespace bw {

// Reads `git diff-tree --name-status -z` output: a status token, then one
// path (two for "R" and "C": source, then destination). The similarity score
// after "R" or "C" is dropped; a record cut short ends the list.
std::vector<FileEntry> parse_commit_files(std::string_view output);

// The paths the commit changed against its one parent, in git's order. A
// root commit lists every file it added; a merge lists none.
GitResult<std::vector<FileEntry>> commit_files(const std::string& repo_path, const std::string& hash);

// The commit's patch of one path; whatever git printed when it fails (an
// unknown hash, a path the commit did not touch: usually empty).
GitResult<std::string> commit_file_diff(const std::string& repo_path, const std::string& hash, const std::string& path);

}  // namespace bw
