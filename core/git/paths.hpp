// Checks of repository-relative paths before they reach git or the file system.
#pragma once

#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

// Whether `path` is `folder` or lies below it, compared by whole components
// ("/a/b" lies under "/a", "/ab" does not). Both should be canonical.
bool path_lies_under(std::string_view path, std::string_view folder);

// Canonical top folder of the work tree holding `repo_path`.
GitResult<std::string> repo_root(const std::string& repo_path);

// Refuses empty, absolute and escaping ("..") relative paths.
GitResult<void> validate_repo_relative_path(const std::string& relative);

// Top folder joined with the relative path, links not followed: for targets
// that may not exist yet.
GitResult<std::string> join_repo_path(const std::string& repo_path, const std::string& relative);

// Canonical path of an existing file or folder inside the work tree.
GitResult<std::string> resolve_repo_path(const std::string& repo_path, const std::string& relative);

}  // namespace bw
