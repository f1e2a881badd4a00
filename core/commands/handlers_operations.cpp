// Handlers of the branch, network, history and stopped-operation commands.
#include "core/commands/handlers.hpp"
#include "core/git/branch_ops.hpp"
#include "core/git/history_ops.hpp"
#include "core/git/operations.hpp"
#include "core/git/remotes.hpp"

namespace bw {

// The quoted strings are the keys the caller's JSON body must carry. Renaming a local is free, but
// renaming a key breaks every sender of this command.
Reply handle_switch_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  return reply_from(switch_branch(repo_path, name));
}

Reply handle_create_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  return reply_from(create_branch(repo_path, name));
}

// The start point goes on as the text received; nothing here checks that it names a commit, so
// create_branch_at has to deal with a wrong one.
Reply handle_create_branch_at(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  BW_ARG(start, args.text("start"));
  return reply_from(create_branch_at(repo_path, name, start));
}

// The forced switch is a command of its own, unlike handle_delete_branch, which takes a "force"
// flag. The caller decides by the command name, and no argument can turn handle_switch_branch into
// this one.
Reply handle_switch_force(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  return reply_from(switch_force(repo_path, name));
}

Reply handle_checkout_commit(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  return reply_from(checkout_commit(repo_path, hash));
}

// The keys are "old" and "new", while the locals have longer names because new is a C++ keyword.
Reply handle_rename_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(old_name, args.text("old"));
  BW_ARG(new_name, args.text("new"));
  return reply_from(rename_branch(repo_path, old_name, new_name));
}

// The flag is handed on as it came. The handler does not look at the branch first, so accepting or
// refusing the deletion is up to delete_branch.
Reply handle_delete_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  BW_ARG(force, args.boolean("force"));
  return reply_from(delete_branch(repo_path, name, force));
}

// Both names are plain text, so the compiler would not notice them swapped: the branch comes
// first, then the upstream it is to follow.
Reply handle_set_upstream(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(branch, args.text("branch"));
  BW_ARG(upstream, args.text("upstream"));
  return reply_from(set_tracking_branch(repo_path, branch, upstream));
}

Reply handle_fetch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(fetch_with_prune(repo_path));
}

// The mode stays text here and is not matched against a list, so an unknown word travels as far as
// pull_current_branch. A further mode needs no change in this handler.
Reply handle_pull(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(mode, args.text("mode"));
  BW_ARG(autostash, args.boolean("autostash"));
  return reply_from(pull_current_branch(repo_path, mode, autostash));
}

// Remote and branch are read as optional and passed on in that form, so push_current_branch sees
// whether the caller named them. In handle_push_branch both are read as plain text.
Reply handle_push(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(set_upstream, args.boolean("setUpstream"));
  BW_ARG(remote, args.optional_text("remote"));
  BW_ARG(branch, args.optional_text("branch"));
  return reply_from(push_current_branch(repo_path, set_upstream, remote, branch));
}

Reply handle_push_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(remote, args.text("remote"));
  BW_ARG(branch, args.text("branch"));
  return reply_from(push_branch_to_remote(repo_path, remote, branch));
}

// As in handle_push_branch, the remote goes before the branch; both are text, so a swap would
// still compile.
Reply handle_update_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(remote, args.text("remote"));
  BW_ARG(branch, args.text("branch"));
  return reply_from(fast_forward_branch(repo_path, remote, branch));
}

Reply handle_cherry_pick(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  return reply_from(cherry_pick_commit(repo_path, hash));
}

Reply handle_revert_commit(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  return reply_from(revert_without_edit(repo_path, hash));
}

Reply handle_merge_branch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  return reply_from(merge_into_head(repo_path, name));
}

Reply handle_rebase_onto(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(onto, args.text("onto"));
  return reply_from(rebase_head_onto(repo_path, onto));
}

// The hash and the mode are both text and must keep this order. The mode is not checked here, just
// as in handle_pull.
Reply handle_reset_to(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  BW_ARG(mode, args.text("mode"));
  return reply_from(reset_head_to(repo_path, hash, mode));
}

Reply handle_drop_commit(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  return reply_from(drop_from_history(repo_path, hash));
}

Reply handle_operation_state(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_operation_state(repo_path));
}

// The caller names the kind of operation; it is not looked up through read_operation_state here. A
// kind that is out of date therefore reaches continue_operation as given, and the same holds for
// abort and skip.
Reply handle_continue_operation(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(kind, args.text("kind"));
  return reply_from(continue_operation(repo_path, kind));
}

Reply handle_abort_operation(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(kind, args.text("kind"));
  return reply_from(abort_operation(repo_path, kind));
}

Reply handle_skip_operation(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(kind, args.text("kind"));
  return reply_from(skip_operation(repo_path, kind));
}

}  // namespace bw
