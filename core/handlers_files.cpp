// Handlers of the project tree.
#include "core/git/files.hpp"
#include "core/handlers.hpp"

namespace bw {

Reply handle_list_tree(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // A large repository's tree is megabytes of JSON: written in one pass.
  auto json = read_tree_files_json(repo_path);
  if (!json) return Reply::failure(json.error());
  return Reply::success_encoded(std::move(*json));
}

}  // namespace bw
