// Handlers of the project tree, file content and file operations.
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/files.hpp"
#include "core/commands/handlers.hpp"

namespace bw {

Reply handle_list_tree(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // A large repository's tree is megabytes of JSON: written in one pass.
  auto json = read_tree_files_json(repo_path);
  if (!json) return Reply::failure(json.error());
  return Reply::success_encoded(std::move(*json));
}

Reply handle_get_file_content(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  // Up to 16 MB of Base64: written once, not built as a JSON value.
  auto content = get_file_content(repo_path, path);
  if (!content) return Reply::failure(content.error());
  return Reply::success_encoded(encode_json(*content));
}

Reply handle_write_file(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(content, args.text("content"));
  return reply_from(write_file(repo_path, path, content));
}

Reply handle_create_file(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(create_file(repo_path, path));
}

Reply handle_create_dir(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(create_dir(repo_path, path));
}

Reply handle_rename_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(from, args.text("from"));
  BW_ARG(to, args.text("to"));
  return reply_from(rename_path(repo_path, from, to));
}

Reply handle_delete_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(delete_path(repo_path, path));
}

Reply handle_duplicate_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  auto copy = duplicate_path(repo_path, path);
  if (!copy) return Reply::failure(copy.error());
  return Reply::success(Json(*copy));
}

Reply handle_restore_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(restore_path(repo_path, path));
}

}  // namespace bw
