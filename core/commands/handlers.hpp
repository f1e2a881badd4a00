// The command handlers: each reads its arguments in order and calls its work
// function. The command table (command_table.cpp) points at these.
#pragma once

#include "core/commands/command.hpp"

namespace bw {

// Repositories, working tree and commit
Reply handle_add_repo(const CommandArgs& args);
// Through the dispatcher a handler runs on a pool worker, inside the RepoWork scope of its call,
// and an exception that escapes it becomes a failure reply. Several handlers can run at once on
// different workers, so state shared between them needs its own protection.
Reply handle_clone_repo(const CommandArgs& args);
Reply handle_init_repo(const CommandArgs& args);
Reply handle_get_status(const CommandArgs& args);
// The key list puts `force` last, so a call with both a bad `path` and a bad `force` is refused
// for `path`.
Reply handle_stage_path(const CommandArgs& args);
Reply handle_unstage_path(const CommandArgs& args);
Reply handle_discard_path(const CommandArgs& args);
Reply handle_discard_all(const CommandArgs& args);
// Listed as patch, cached, reverse. The two flags have the same type, so only their names tell a
// swap apart.
Reply handle_apply_patch(const CommandArgs& args);
Reply handle_commit(const CommandArgs& args);
Reply handle_head_is_pushed(const CommandArgs& args);

// History and diffs
Reply handle_get_log(const CommandArgs& args);
// Here `limit` is the last key, after `path`; handle_get_log reads it before `allBranches`.
Reply handle_file_log(const CommandArgs& args);
Reply handle_unpushed_commits(const CommandArgs& args);
Reply handle_get_diff(const CommandArgs& args);
Reply handle_get_file_versions(const CommandArgs& args);
Reply handle_commit_files(const CommandArgs& args);
Reply handle_commit_file_diff(const CommandArgs& args);
Reply handle_compare_refs(const CommandArgs& args);

// Branches, stashes and tags
Reply handle_list_branches(const CommandArgs& args);
Reply handle_ahead_behind(const CommandArgs& args);
Reply handle_list_stashes(const CommandArgs& args);
Reply handle_stash_push(const CommandArgs& args);
Reply handle_stash_apply(const CommandArgs& args);
Reply handle_stash_pop(const CommandArgs& args);
Reply handle_stash_drop(const CommandArgs& args);
Reply handle_list_tags(const CommandArgs& args);
Reply handle_create_tag(const CommandArgs& args);
Reply handle_checkout_tag(const CommandArgs& args);
Reply handle_delete_tag(const CommandArgs& args);

// Branch commands, fetch, pull and push, history and stopped operations
Reply handle_switch_branch(const CommandArgs& args);
Reply handle_create_branch(const CommandArgs& args);
// Takes a `start` after the name, which handle_create_branch does not list.
Reply handle_create_branch_at(const CommandArgs& args);
Reply handle_switch_force(const CommandArgs& args);
Reply handle_checkout_commit(const CommandArgs& args);
Reply handle_rename_branch(const CommandArgs& args);
Reply handle_delete_branch(const CommandArgs& args);
Reply handle_set_upstream(const CommandArgs& args);
Reply handle_fetch(const CommandArgs& args);
// Has to read `autostash` before it judges `mode`: the key check sends its probe path as the mode
// and expects the next refusal to name `autostash`.
Reply handle_pull(const CommandArgs& args);
// `remote` and `branch` are optional here, while handle_push_branch lists both as required text.
Reply handle_push(const CommandArgs& args);
Reply handle_push_branch(const CommandArgs& args);
Reply handle_update_branch(const CommandArgs& args);
Reply handle_cherry_pick(const CommandArgs& args);
Reply handle_revert_commit(const CommandArgs& args);
Reply handle_merge_branch(const CommandArgs& args);
Reply handle_rebase_onto(const CommandArgs& args);
// `mode` is the last key, so the key check only ever sends it as a list. It proves that the key is
// read, not which modes are accepted.
Reply handle_reset_to(const CommandArgs& args);
Reply handle_drop_commit(const CommandArgs& args);
Reply handle_operation_state(const CommandArgs& args);
// Shares the keys `repoPath kind` with the abort and skip handlers below; a change to one entry in
// the key list does not carry over to the others.
Reply handle_continue_operation(const CommandArgs& args);
Reply handle_abort_operation(const CommandArgs& args);
Reply handle_skip_operation(const CommandArgs& args);

// Files
Reply handle_list_tree(const CommandArgs& args);
Reply handle_get_file_content(const CommandArgs& args);
Reply handle_write_file(const CommandArgs& args);
Reply handle_create_file(const CommandArgs& args);
Reply handle_create_dir(const CommandArgs& args);
Reply handle_rename_path(const CommandArgs& args);
Reply handle_delete_path(const CommandArgs& args);
Reply handle_duplicate_path(const CommandArgs& args);
Reply handle_restore_path(const CommandArgs& args);
Reply handle_grep_repo(const CommandArgs& args);

// Pull requests and accounts
Reply handle_pr_list(const CommandArgs& args);
Reply handle_pr_view(const CommandArgs& args);
Reply handle_pr_files(const CommandArgs& args);
Reply handle_pr_create(const CommandArgs& args);
Reply handle_pr_review(const CommandArgs& args);
Reply handle_pr_comment(const CommandArgs& args);
Reply handle_pr_merge(const CommandArgs& args);
Reply handle_pr_add_reviewer(const CommandArgs& args);
Reply handle_pr_remove_reviewer(const CommandArgs& args);
Reply handle_repo_provider(const CommandArgs& args);
Reply handle_gh_accounts(const CommandArgs& args);
// A declaration here does not make a command reachable: the dispatcher finds handlers only through
// the rows of the command table.
Reply handle_gh_switch(const CommandArgs& args);

}  // namespace bw
