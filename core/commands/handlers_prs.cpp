// Handlers of the pull requests, the hosting provider and gh's accounts.
#include "core/commands/handlers.hpp"
#include "core/git/accounts.hpp"
#include "core/git/provider.hpp"
#include "core/git/prs.hpp"

namespace bw {

// The three reading commands (list, view and files) answer through reply_encoded; the ones that
// change a pull request use reply_from.
Reply handle_pr_list(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return reply_encoded(list_pull_requests(repo));
}

// The number is read as a 64-bit integer, not as text, so the body must carry a JSON number.
Reply handle_pr_view(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  return reply_encoded(view_pull_request(repo, number));
}

Reply handle_pr_files(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  return reply_encoded(pull_request_files(repo, number));
}

Reply handle_pr_create(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(title, args.text("title"));
  BW_ARG(body, args.text("body"));
  BW_ARG(base, args.text("base"));
  return reply_from(open_pull_request(repo, title, body, base));
}

// Action and body are both text: the action goes first, and its wording is not checked here.
Reply handle_pr_review(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  BW_ARG(action, args.text("action"));
  BW_ARG(body, args.text("body"));
  return reply_from(send_pr_review(repo, number, action, body));
}

Reply handle_pr_comment(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  BW_ARG(body, args.text("body"));
  return reply_from(add_pr_comment(repo, number, body));
}

// The head id comes from the caller and is not fetched again here, so it is the head the caller
// last knew, which may be older than the present one.
Reply handle_pr_merge(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  BW_ARG(method, args.text("method"));
  BW_ARG(head_oid, args.text("headOid"));
  return reply_from(merge_pull_request(repo, number, method, head_oid));
}

Reply handle_pr_add_reviewer(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  BW_ARG(reviewer, args.text("reviewer"));
  return reply_from(add_pr_reviewer(repo, number, reviewer));
}

Reply handle_pr_remove_reviewer(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  BW_ARG(reviewer, args.text("reviewer"));
  return reply_from(remove_pr_reviewer(repo, number, reviewer));
}

// There is no failure branch here: whatever detect_provider returns is sent as a success, so an
// undetected provider has to be told from the value itself.
Reply handle_repo_provider(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return Reply::success(to_json(detect_provider(repo)));
}

Reply handle_gh_accounts(const CommandArgs&) { return reply_from(read_gh_accounts()); }

// No repository path is read, so the switch is not bound to one repository.
Reply handle_gh_switch(const CommandArgs& args) {
  BW_ARG(user, args.text("user"));
  return reply_from(switch_gh_account(user));
}

}  // namespace bw
