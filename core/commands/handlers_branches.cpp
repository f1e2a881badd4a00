// Handlers of the branch-list, ahead/behind, stash and tag commands.
#include "core/commands/handlers.hpp"
#include "core/git/branches.hpp"
#include "core/git/stash.hpp"
#include "core/git/tags.hpp"

namespace bw {

// The order of the BW_ARG lines is part of the contract here and below: check_command_keys expects
// a refusal to name the first bad key in the listed order.
Reply handle_list_branches(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_branches(repo_path));
}

Reply handle_ahead_behind(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_ahead_behind(repo_path));
}

Reply handle_list_stashes(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_stashes(repo_path));
}

Reply handle_stash_push(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // Optional to match `message?` in the key list, so a stash without a message is a valid call.
  BW_ARG(message, args.optional_text("message"));
  return reply_from(stash_push(repo_path, message));
}

Reply handle_stash_apply(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // The id is read as text, here and in pop and drop, so the page sends a JSON string and not a
  // number.
  BW_ARG(id, args.text("id"));
  return reply_from(stash_apply(repo_path, id));
}

Reply handle_stash_pop(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(id, args.text("id"));
  return reply_from(stash_pop(repo_path, id));
}

Reply handle_stash_drop(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(id, args.text("id"));
  return reply_from(stash_drop(repo_path, id));
}

Reply handle_list_tags(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_tags(repo_path));
}

Reply handle_create_tag(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  // Passed on as it was read; what a tag without `at` points to is left to create_tag.
  BW_ARG(at, args.optional_text("at"));
  return reply_from(create_tag(repo_path, name, at));
}

Reply handle_checkout_tag(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(name, args.text("name"));
  return reply_from(checkout_tag(repo_path, name));
}

Reply handle_delete_tag(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // Both arguments are texts passed by position, so swapping them in the call below would still
  // compile.
  BW_ARG(name, args.text("name"));
  return reply_from(delete_tag(repo_path, name));
}

}  // namespace bw
