// Handlers of the log, diff and file-version commands.
#include "core/commands/handlers.hpp"
#include "core/git/commit_files.hpp"
#include "core/git/compare.hpp"
#include "core/git/diff.hpp"
#include "core/git/log.hpp"

namespace bw {

// Reads `limit` before `allBranches`, as the key list has it. Like the file log, it answers
// through reply_encoded, which writes the JSON once instead of building a value first.
Reply handle_get_log(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(limit, args.u32("limit"));
  BW_ARG(all_branches, args.boolean("allBranches"));
  return reply_encoded(get_log(repo_path, limit, all_branches));
}

Reply handle_file_log(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(limit, args.u32("limit"));
  return reply_encoded(file_log(repo_path, path, limit));
}

// Takes no limit, unlike the two log commands above.
Reply handle_unpushed_commits(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  return reply_from(unpushed_commits(repo_path));
}

Reply handle_get_diff(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  BW_ARG(staged, args.boolean("staged"));
  return reply_from(get_diff(repo_path, path, staged));
}

Reply handle_get_file_versions(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  // The mode is handed on as plain text; this handler does not check it, so an unknown mode is for
  // get_file_versions to deal with.
  BW_ARG(mode, args.text("mode"));
  return reply_from(get_file_versions(repo_path, path, mode));
}

Reply handle_commit_files(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  return reply_encoded(commit_files(repo_path, hash));
}

// The hash comes before the path, both in the key list and in the call. Both are texts, so the
// compiler would not notice a swap.
Reply handle_commit_file_diff(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(hash, args.text("hash"));
  BW_ARG(path, args.text("path"));
  return reply_from(commit_file_diff(repo_path, hash, path));
}

// `base` and `target` keep this order down to compare_refs; swapped, they would compare in the
// other direction.
Reply handle_compare_refs(const CommandArgs& args) {
  BW_ARG(repo_path, args.text("repoPath"));
  BW_ARG(base, args.text("base"));
  BW_ARG(target, args.text("target"));
  return reply_encoded(compare_refs(repo_path, base, target));
}

}  // namespace bw
