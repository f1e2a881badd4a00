// Handlers of the working tree: status, staging, patches and commits.
#include "core/commands/handlers.hpp"
#include "core/git/commit.hpp"
#include "core/git/staging.hpp"
#include "core/git/status.hpp"

namespace bw {

Reply handle_get_status(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_status(repo_path));
}

// The force flag reaches stage_in_index unchanged; the handler does not test whether the path
// needs it.
Reply handle_stage_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(force, args.boolean("force"));
  return reply_from(stage_in_index(repo_path, path, force));
}

Reply handle_unstage_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(unstage_in_index(repo_path, path));
}

// The caller says whether the path is untracked; the handler does not read the status to find out.
// A caller working from an old status would pass the wrong flag on.
Reply handle_discard_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(untracked, args.boolean("untracked"));
  return reply_from(discard_path_change(repo_path, path, untracked));
}

// Nothing is asked or checked before the call, so any confirmation has to happen before the
// command is sent.
Reply handle_discard_all(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(discard_all_changes(repo_path));
}

// The two flags stand side by side as booleans: cached first, then reverse. Swapping them would
// compile and apply the patch differently.
Reply handle_apply_patch(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(patch, args.text("patch"));
  BW_ARG(cached, args.boolean("cached"));
  BW_ARG(reverse, args.boolean("reverse"));
  return reply_from(apply_patch_text(repo_path, patch, cached, reverse));
}

// The message is read in the same way whether or not amend is set.
Reply handle_commit(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(message, args.text("message"));
  BW_ARG(amend, args.boolean("amend"));
  return reply_from(make_commit(repo_path, message, amend));
}

Reply handle_head_is_pushed(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(head_in_upstream(repo_path));
}

}  // namespace bw
