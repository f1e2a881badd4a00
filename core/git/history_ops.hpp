// Operations that change the current branch's history: cherry-pick, revert,
// merge, rebase, reset and dropping one commit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

// The git option of a reset mode: "soft", "mixed" or "hard", byte for byte.
std::optional<std::string_view> reset_mode_option(std::string_view mode);

GitResult<std::string> cherry_pick_commit(const std::string& repo_path, const std::string& hash);
GitResult<std::string> revert_without_edit(const std::string& repo_path, const std::string& hash);
GitResult<std::string> merge_into_head(const std::string& repo_path, const std::string& name);
GitResult<std::string> rebase_head_onto(const std::string& repo_path, const std::string& onto);
GitResult<void> reset_head_to(const std::string& repo_path, const std::string& hash, const std::string& mode);
// Rebases the commits after `hash` onto its parent. Refused, before anything
// changes, for a root or merge commit, a commit HEAD does not contain, or
// one with a merge between it and HEAD.
GitResult<void> drop_from_history(const std::string& repo_path, const std::string& hash);

}  // namespace bw
