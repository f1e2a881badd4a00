// Handlers of the repository registry.
#include "core/commands/handlers.hpp"
#include "core/git/repos.hpp"

namespace bw {

// The key here is "path", not the "repoPath" that the working tree handlers read.
Reply handle_add_repo(const CommandArgs& args) {
  BW_ARG(path, args.text("path"));
  return reply_from(repo_from_folder(path));
}

// The address goes first and the parent folder second; both are text, so a swap would compile.
Reply handle_clone_repo(const CommandArgs& args) {
  BW_ARG(url, args.text("url"));
  BW_ARG(dest_parent, args.text("destParent"));
  return reply_from(clone_into_folder(url, dest_parent));
}

Reply handle_init_repo(const CommandArgs& args) {
  BW_ARG(path, args.text("path"));
  return reply_from(init_in_folder(path));
}

}  // namespace bw
