// Handlers of the pull requests, the hosting provider and gh's accounts.
#include "core/commands/handlers.hpp"
#include "core/git/accounts.hpp"
#include "core/git/provider.hpp"
#include "core/git/prs.hpp"

namespace bw {

Reply handle_pr_list(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return reply_from(list_pull_requests(repo));
}

Reply handle_pr_view(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  return reply_from(view_pull_request(repo, number));
}

Reply handle_pr_files(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  return reply_encoded(pull_request_files(repo, number));
}

Reply handle_repo_provider(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return Reply::success(to_json(detect_provider(repo)));
}

Reply handle_gh_accounts(const CommandArgs&) { return reply_from(read_gh_accounts()); }

Reply handle_gh_switch(const CommandArgs& args) {
  BW_ARG(user, args.text("user"));
  return reply_from(switch_gh_account(user));
}

}  // namespace bw
