#include "core/git/branches.hpp"

#include "core/git/log.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

std::optional<std::string> present(std::string_view field) {
  if (field.empty()) return std::nullopt;
  return std::string(field);
}

}  // namespace

// Names drop only their "refs/heads/" or "refs/remotes/" prefix: git's short
// form would turn a branch that shares its name with a tag into "heads/NAME",
// a name no branch command accepts.
const std::string kBranchFormat =
    "--format=%(refname)%09%(refname:lstrip=2)%09%(objectname:short)%09%(upstream:lstrip=2)"
    "%09%(upstream:track)%09%(committerdate:unix)";

std::vector<BranchInfo> parse_branches(std::string_view text) {
  std::vector<BranchInfo> branches;
  for_each_record(text, '\n', [&](std::string_view line) {
    std::string_view fields[6];
    std::size_t count = split_fields(line, '\t', fields);
    if (count < 3 || fields[0].ends_with("/HEAD")) return;

    BranchInfo& b = branches.emplace_back();
    b.name = fields[1];
    b.oid = fields[2];
    if (count > 3) b.upstream = present(fields[3]);
    if (count > 4) b.track = present(fields[4]);
    b.is_remote = fields[0].starts_with("refs/remotes/");
    if (count > 5) b.committed = parse_i64_or_zero(fields[5]);
  });
  return branches;
}

AheadBehind parse_left_right_counts(std::string_view text) {
  auto words = split_words(text);
  AheadBehind counts;
  counts.has_upstream = true;
  if (!words.empty()) counts.behind = parse_i64_or_zero(words[0]);
  if (words.size() > 1) counts.ahead = parse_i64_or_zero(words[1]);
  return counts;
}

GitResult<std::vector<BranchInfo>> read_branches(const std::string& repo_path) {
  auto out = run_git(repo_path, {"for-each-ref", kBranchFormat, "refs/heads", "refs/remotes"}, GitAccess::read);
  if (!out) return fail(out.error());
  return parse_branches(out->stdout_text);
}

GitResult<AheadBehind> read_ahead_behind(const std::string& repo_path) {
  // The trailing "--" keeps a file named like a revision from making the
  // argument ambiguous.
  auto out = run_git_raw(repo_path, {"rev-list", "--left-right", "--count", "@{u}...HEAD", "--"}, GitAccess::read);
  if (!out) return fail(out.error());
  if (out->code == 0) return parse_left_right_counts(out->stdout_text);

  // No upstream (or a detached HEAD): count what no remote-tracking branch has.
  AheadBehind counts;
  auto local = run_git_raw(repo_path, {"rev-list", "--count", "HEAD", "--not", "--remotes", "--"}, GitAccess::read);
  if (local && local->code == 0) counts.ahead = parse_i64_or_zero(local->stdout_text);
  return counts;
}

}  // namespace bw
