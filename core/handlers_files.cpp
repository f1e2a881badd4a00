// Handlers of the project tree.
#include "core/git/files.hpp"
#include "core/handlers.hpp"

namespace bw {

Reply handle_list_tree(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(read_tree_files(repo_path));
}

}  // namespace bw
