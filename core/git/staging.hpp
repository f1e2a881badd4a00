// Moving whole paths between the work tree and the index, throwing changes
// away, and applying partial patches.
#pragma once

#include <string>

#include "core/git/error.hpp"

namespace bw {

// `git add` of a file or folder; `force` adds an ignored path too.
GitResult<void> stage_in_index(const std::string& repo_path, const std::string& path, bool force);

// Puts the HEAD version back in the index; before the first commit it drops
// the path from the index instead.
GitResult<void> unstage_in_index(const std::string& repo_path, const std::string& path);

// Tracked: restores the index version into the work tree. Untracked: deletes
// that one file, never a folder and never anything outside the work tree.
GitResult<void> discard_path_change(const std::string& repo_path, const std::string& path, bool untracked);

// Resets tracked files to HEAD (or empties the index on an unborn branch),
// then removes untracked files and folders. Ignored files stay.
GitResult<void> discard_all_changes(const std::string& repo_path);

// Applies a patch to the index (`cached`) or the work tree, optionally in
// reverse, with recounted hunk sizes.
GitResult<void> apply_patch_text(const std::string& repo_path, const std::string& patch, bool cached, bool reverse);

}  // namespace bw
