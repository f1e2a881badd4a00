// Handlers of the project tree.
#include "core/git/files.hpp"
#include "core/git/records_json.hpp"
#include "core/handlers.hpp"

namespace bw {

Reply handle_list_tree(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  auto files = read_tree_files(repo_path);
  if (!files) return Reply::failure(files.error());
  // A large repository's tree is megabytes of JSON: written in one pass.
  return Reply::success_encoded(encode_json(*files));
}

}  // namespace bw
