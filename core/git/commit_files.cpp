#include "core/git/commit_files.hpp"

#include "core/git/diff.hpp"
#include "core/git/guard.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// The whole first character: a token that is not ASCII must not be cut
// inside a character, or the answer could not be encoded.
std::string_view status_letter(std::string_view token) {
  return token.empty() ? std::string_view("M") : first_character(token);
}

}  // namespace

std::vector<FileEntry> parse_commit_files(std::string_view output) {
  // Each token ends at a NUL; the final NUL ends the last one and starts no
  // further, empty token (which would read as a path "" of a cut record).
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    tokens.push_back(output.substr(start, end - start));
    start = end + 1;
  }

  std::vector<FileEntry> files;
  std::size_t i = 0;
  while (i < tokens.size()) {
    std::string_view letter = status_letter(tokens[i]);
    if (letter == "R" || letter == "C") {
      if (i + 2 >= tokens.size()) break;
      files.push_back({std::string(tokens[i + 2]), std::string(letter), std::string(tokens[i + 1])});
      i += 3;
    } else {
      if (i + 1 >= tokens.size()) break;
      files.push_back({std::string(tokens[i + 1]), std::string(letter), std::nullopt});
      i += 2;
    }
  }
  return files;
}

GitResult<std::vector<FileEntry>> commit_files(const std::string& repo_path, const std::string& hash) {
  if (auto refused = refuse_option_like(hash, "commit hash"); !refused) return fail(refused.error());
  // --root: the first commit lists the files it added instead of nothing.
  // No rename detection: a move reads as a deletion and an addition.
  auto out = run_git_stdout(
      repo_path, {"diff-tree", "--no-commit-id", "--name-status", "-r", "-z", "--root", "--no-renames", hash, "--"},
      GitAccess::read);
  if (!out) return fail(out.error());
  return parse_commit_files(*out);
}

GitResult<std::string> commit_file_diff(const std::string& repo_path, const std::string& hash,
                                        const std::string& path) {
  if (auto refused = refuse_option_like(hash, "commit hash"); !refused) return fail(refused.error());
  // The row came from this commit's files: a twin may be among them alone.
  if (auto joined = join_repo_path(repo_path, path, hash); !joined) return fail(joined.error());
  // The user's diff settings must not change the patch the viewer reads.
  std::vector<std::string> args = parsed_diff_args("show");
  args.insert(args.end(), {"--format=", hash, "--", path});
  auto out = run_git_raw(repo_path, args, GitAccess::read);
  if (!out) return fail(out.error());
  return std::move(out->stdout_text);
}

}  // namespace bw
