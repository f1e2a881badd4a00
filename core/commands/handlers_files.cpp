// Handlers of the project tree, file content and file operations.
#include "core/commands/handlers.hpp"
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/files.hpp"
#include "core/git/search.hpp"

namespace bw {

// The reader's text goes out as it stands, without the dump in encode_reply, so it has to be
// complete and valid JSON by itself.
Reply handle_list_tree(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  // A large repository's tree is megabytes of JSON: written in one pass.
  return reply_from_json_text(read_tree_files_json(repo_path));
}

Reply handle_get_file_content(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  // Up to 16 MB of Base64: written once, not built as a JSON value.
  return reply_encoded(read_file_content(repo_path, path));
}

// All three arguments are read before the write starts, so a call with a bad `content` leaves the
// file as it was.
Reply handle_write_file(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(content, args.text("content"));
  return reply_from(write_file_atomically(repo_path, path, content));
}

Reply handle_create_file(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(make_empty_file(repo_path, path));
}

Reply handle_create_dir(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(make_folder(repo_path, path));
}

// `from` and `to` are both texts passed by position: swapped, they would still compile and move
// the path the wrong way.
Reply handle_rename_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(from, args.text("from"));
  BW_ARG(to, args.text("to"));
  return reply_from(move_path(repo_path, from, to));
}

Reply handle_delete_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(remove_path(repo_path, path));
}

// Only the source is an argument; the name of the copy is worked out by copy_to_free_name.
Reply handle_duplicate_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(copy_to_free_name(repo_path, path));
}

Reply handle_restore_path(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return reply_from(restore_path_to_head(repo_path, path));
}

Reply handle_grep_repo(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(query, args.text("query"));
  // The three flags fill GrepOptions by position, not by name. With only `caseSensitive` set it
  // becomes {true, false, false}, so a new option or a new order must change here and in the
  // struct together.
  BW_ARG(case_sensitive, args.boolean("caseSensitive"));
  BW_ARG(regex, args.boolean("regex"));
  BW_ARG(whole_word, args.boolean("wholeWord"));
  // Key and serial travel together as one SearchTurn. The key is moved into it, so it must not be
  // read after that.
  BW_ARG(search_key, args.text("searchKey"));
  BW_ARG(search_serial, args.u32("searchSerial"));
  // Up to 2,000 hits of 400 characters: written once, not built as a value.
  return reply_encoded(search_worktree(repo_path, query, GrepOptions{case_sensitive, regex, whole_word},
                                       SearchTurn{std::move(search_key), search_serial}));
}

}  // namespace bw
