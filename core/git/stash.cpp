#include "core/git/stash.hpp"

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

// apply, pop and drop: one entry named by its id.
GitResult<void> stash_entry_command(const std::string& repo_path, const char* verb,
                                    const std::string& id) {
  if (auto ok = refuse_option_like(id, "stash id"); !ok) return ok;
  return run_changing(repo_path, {"stash", verb, id});
}

}  // namespace

nlohmann::ordered_json to_json(const Stash& stash) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = stash.id;
  out["hash"] = stash.hash;
  out["message"] = stash.message;
  return out;
}

std::vector<Stash> parse_stash_list(std::string_view text) {
  std::vector<Stash> stashes;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view record = text.substr(start, end - start);
    start = end + 1;
    if (is_blank(record)) continue;

    std::size_t first = record.find('\x1f');
    if (first == std::string_view::npos) continue;
    std::size_t second = record.find('\x1f', first + 1);
    if (second == std::string_view::npos) continue;
    std::size_t third = record.find('\x1f', second + 1);
    if (third == std::string_view::npos) third = record.size();
    stashes.push_back({std::string(record.substr(0, first)),
                       std::string(record.substr(first + 1, second - first - 1)),
                       std::string(record.substr(second + 1, third - second - 1))});
  }
  return stashes;
}

GitResult<std::vector<Stash>> read_stashes(const std::string& repo_path) {
  // Signature checks and the log encoding setting would change the output.
  auto out = run_git(repo_path,
                     {"--no-optional-locks", "stash", "list", "-z", "--no-color",
                      "--no-show-signature", "--encoding=UTF-8", "--format=%gd\x1f%H\x1f%s"},
                     true);
  if (!out) return fail(out.error());
  return parse_stash_list(out->stdout_text);
}

GitResult<void> stash_push(const std::string& repo_path, const std::optional<std::string>& message) {
  if (message && !is_blank(*message)) return run_changing(repo_path, {"stash", "push", "-m", *message});
  return run_changing(repo_path, {"stash", "push"});
}

GitResult<void> stash_apply(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "apply", id);
}

GitResult<void> stash_pop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "pop", id);
}

GitResult<void> stash_drop(const std::string& repo_path, const std::string& id) {
  return stash_entry_command(repo_path, "drop", id);
}

}  // namespace bw
