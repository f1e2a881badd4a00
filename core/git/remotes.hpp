// Fetch, pull and push. Each answers git's trimmed output as one text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

// Trimmed standard output, else trimmed standard error (maybe empty), each
// read as a terminal shows it (`terminal_text`).
std::string output_text(std::string_view stdout_text, std::string_view stderr_text);

// The integration flag of a pull mode: "ff-only" and "rebase" by exact
// text, anything else merges.
std::string_view pull_mode_flag(std::string_view mode);

// Whether a refused push's standard error says the upstream's name differs
// from the current branch's.
bool is_upstream_name_mismatch(std::string_view stderr_text);

// "refs/heads/B:refs/heads/B": no branch name can force ("+") or delete
// (":") anything through it, and a name git would not take as a branch
// ("*" would be a pattern over every branch) is refused.
GitResult<std::string> branch_refspec(std::string_view branch);

GitResult<std::string> fetch_with_prune(const std::string& repo_path);
GitResult<std::string> pull_current_branch(const std::string& repo_path, const std::string& mode, bool autostash);
GitResult<std::string> push_current_branch(const std::string& repo_path, bool set_upstream,
                                           const std::optional<std::string>& remote,
                                           const std::optional<std::string>& branch);
GitResult<std::string> push_branch_to_remote(const std::string& repo_path, const std::string& remote,
                                             const std::string& branch);
// Moves `branch` to its counterpart on `remote` when git can fast-forward
// it, without touching the work tree.
GitResult<std::string> fast_forward_branch(const std::string& repo_path, const std::string& remote,
                                           const std::string& branch);

}  // namespace bw
