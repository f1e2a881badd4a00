#include "core/git/tags.hpp"

#include "core/git/guard.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

GitResult<void> run_changing(const std::string& repo_path, const std::vector<std::string>& args) {
  auto out = run_git(repo_path, args, false);
  if (!out) return fail(out.error());
  return {};
}

}  // namespace

// The name drops only "refs/tags/": git's short form turns a tag that shares
// its name with a branch into "tags/NAME", which names no tag.
const std::string kTagFormat = "--format=%(refname:lstrip=2)%09%(objectname:short)%09%(subject)";

nlohmann::ordered_json to_json(const Tag& tag) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = tag.name;
  out["oid"] = tag.oid;
  out["subject"] = tag.subject;
  return out;
}

std::vector<Tag> parse_tag_list(std::string_view text) {
  std::vector<Tag> tags;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) continue;

    std::size_t first = line.find('\t');
    if (first == std::string_view::npos) continue;
    std::size_t second = line.find('\t', first + 1);
    std::string_view oid = second == std::string_view::npos
                               ? line.substr(first + 1)
                               : line.substr(first + 1, second - first - 1);
    std::string_view subject;
    if (second != std::string_view::npos) {
      std::size_t third = line.find('\t', second + 1);
      subject = third == std::string_view::npos ? line.substr(second + 1)
                                                : line.substr(second + 1, third - second - 1);
    }
    tags.push_back({std::string(line.substr(0, first)), std::string(oid), std::string(subject)});
  }
  return tags;
}

GitResult<std::vector<Tag>> read_tags(const std::string& repo_path) {
  auto out = run_git(repo_path, {"for-each-ref", "--sort=-creatordate", kTagFormat, "refs/tags"}, true);
  if (!out) return fail(out.error());
  return parse_tag_list(out->stdout_text);
}

GitResult<void> create_tag(const std::string& repo_path, const std::string& name,
                           const std::optional<std::string>& at) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  if (at && !at->empty()) {
    if (auto ok = refuse_option_like(*at, "start point"); !ok) return ok;
    return run_changing(repo_path, {"tag", name, *at});
  }
  return run_changing(repo_path, {"tag", name});
}

GitResult<void> checkout_tag(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  // The full ref name and the trailing "--" make git read the value as this
  // tag only: never a branch of the same name, never a path to restore.
  return run_changing(repo_path, {"checkout", "--detach", "refs/tags/" + name, "--"});
}

GitResult<void> delete_tag(const std::string& repo_path, const std::string& name) {
  if (auto ok = refuse_option_like(name, "tag name"); !ok) return ok;
  return run_changing(repo_path, {"tag", "-d", name});
}

}  // namespace bw
