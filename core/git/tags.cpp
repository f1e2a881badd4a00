#include "core/git/tags.hpp"

#include "core/git/guard.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

// The name drops only "refs/tags/": git's short form turns a tag that shares
// its name with a branch into "tags/NAME", which names no tag.
const std::string kTagFormat = "--format=%(refname:lstrip=2)%09%(objectname:short)%09%(subject)";

std::vector<Tag> parse_tag_list(std::string_view text) {
  std::vector<Tag> tags;
  for_each_record(text, '\n', [&](std::string_view line) {
    std::string_view fields[3];
    std::size_t count = split_fields(line, '\t', fields);
    if (count < 2) return;
    tags.push_back(
        {std::string(fields[0]), std::string(fields[1]), count > 2 ? std::string(fields[2]) : std::string()});
  });
  return tags;
}

GitResult<std::vector<Tag>> read_tags(const std::string& repo_path) {
  auto out = run_git(repo_path, {"for-each-ref", "--sort=-creatordate", kTagFormat, "refs/tags"}, GitAccess::read);
  if (!out) return fail(out.error());
  return parse_tag_list(out->stdout_text);
}

GitResult<void> create_tag(const std::string& repo_path, const std::string& name,
                           const std::optional<std::string>& at) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  if (at && !at->empty()) {
    if (auto ok = refuse_option_like(*at, "start point"); !ok) return ok;
    return run_git_checked(repo_path, {"tag", name, *at}, GitAccess::change);
  }
  return run_git_checked(repo_path, {"tag", name}, GitAccess::change);
}

GitResult<void> checkout_tag(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  if (auto ok = refuse_while_stopped(repo_path, "checking out a tag"); !ok) return ok;
  // The full ref name and the trailing "--" make git read the value as this
  // tag only: never a branch of the same name, never a path to restore.
  return run_git_checked(repo_path, {"checkout", "--detach", "refs/tags/" + name, "--"}, GitAccess::change);
}

GitResult<void> delete_tag(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  return run_git_checked(repo_path, {"tag", "-d", name}, GitAccess::change);
}

}  // namespace bw
