// Branch commands that change the repository: switch, create, rename,
// delete, detach at a commit, and set a branch's upstream.
#pragma once

#include <string>

#include "core/git/error.hpp"

namespace bw {

GitResult<void> switch_branch(const std::string& repo_path, const std::string& name);
GitResult<void> create_branch(const std::string& repo_path, const std::string& name);
GitResult<void> create_branch_at(const std::string& repo_path, const std::string& name, const std::string& start);
// Switches and throws away local changes that are in the way.
GitResult<void> switch_force(const std::string& repo_path, const std::string& name);
// Detaches HEAD at `hash`; the value is only ever read as a commit.
GitResult<void> checkout_commit(const std::string& repo_path, const std::string& hash);
GitResult<void> rename_branch(const std::string& repo_path, const std::string& old_name, const std::string& new_name);
GitResult<void> delete_branch(const std::string& repo_path, const std::string& name, bool force);
GitResult<void> set_tracking_branch(const std::string& repo_path, const std::string& branch,
                                    const std::string& upstream);

}  // namespace bw
