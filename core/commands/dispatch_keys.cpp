/*
 * Keeps one table from command name to the argument keys its handler reads, and turns it into
 * typed key lists, a JSON listing of the commands and a self-check. command_keys finds a command's
 * entry and has parse_key read each word; the JSON listing and the check both build on it, so they
 * see the same names, types and order. The check goes further and calls the handlers with one
 * wrongly typed key at a time, comparing the refusal text with the table. The order of the words
 * in an entry therefore matters as much as their spelling.
 */
#include "core/commands/dispatch_keys.hpp"

#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/commands/dispatch.hpp"

namespace bw {

namespace {

// "key" is a text, "key?" an optional text, "key:bool" / "key:u32" / "key:i64"
// the other readers; "" a command that reads no keys. Every built command has
// its row here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 65> kKeys{{
    {"add_repo", "path"},
    {"clone_repo", "url destParent"},
    {"init_repo", "path"},
    {"open_repo_window", "repoId displayName"},
    {"reveal_path", "path"},
    {"open_path", "path"},
    {"get_status", "repoPath"},
    {"get_diff", "repoPath path staged:bool"},
    {"get_file_versions", "repoPath path mode"},
    {"compare_refs", "repoPath base target"},
    {"list_tree", "repoPath"},
    {"get_file_content", "repoPath path"},
    {"write_file", "repoPath path content"},
    {"create_file", "repoPath path"},
    {"create_dir", "repoPath path"},
    {"rename_path", "repoPath from to"},
    {"delete_path", "repoPath path"},
    {"duplicate_path", "repoPath path"},
    {"restore_path", "repoPath path"},
    {"apply_patch", "repoPath patch cached:bool reverse:bool"},
    {"stage_path", "repoPath path force:bool"},
    {"unstage_path", "repoPath path"},
    {"discard_path", "repoPath path untracked:bool"},
    {"discard_all", "repoPath"},
    {"commit", "repoPath message amend:bool"},
    {"head_is_pushed", "repoPath"},
    {"list_branches", "repoPath"},
    {"switch_branch", "repoPath name"},
    {"create_branch", "repoPath name"},
    {"ahead_behind", "repoPath"},
    {"fetch", "repoPath"},
    {"pull", "repoPath mode autostash:bool"},
    {"operation_state", "repoPath"},
    {"continue_operation", "repoPath kind"},
    {"abort_operation", "repoPath kind"},
    {"skip_operation", "repoPath kind"},
    {"push", "repoPath setUpstream:bool remote? branch?"},
    {"push_branch", "repoPath remote branch"},
    {"update_branch", "repoPath remote branch"},
    {"set_upstream", "repoPath branch upstream"},
    {"get_log", "repoPath limit:u32 allBranches:bool"},
    {"file_log", "repoPath path limit:u32"},
    {"unpushed_commits", "repoPath"},
    {"commit_files", "repoPath hash"},
    {"commit_file_diff", "repoPath hash path"},
    {"list_stashes", "repoPath"},
    {"stash_push", "repoPath message?"},
    {"stash_apply", "repoPath id"},
    {"stash_pop", "repoPath id"},
    {"stash_drop", "repoPath id"},
    {"list_tags", "repoPath"},
    {"create_tag", "repoPath name at?"},
    {"checkout_tag", "repoPath name"},
    {"delete_tag", "repoPath name"},
    {"checkout_commit", "repoPath hash"},
    {"create_branch_at", "repoPath name start"},
    {"cherry_pick", "repoPath hash"},
    {"revert_commit", "repoPath hash"},
    {"reset_to", "repoPath hash mode"},
    {"merge_branch", "repoPath name"},
    {"rebase_onto", "repoPath onto"},
    {"switch_force", "repoPath name"},
    {"drop_commit", "repoPath hash"},
    {"rename_branch", "repoPath old new"},
    {"delete_branch", "repoPath name force:bool"},
}};

// The `?` suffix is tested first, then the part after the colon: "remote?" gives remote as
// optional text, "staged:bool" splits at index 6 into staged and boolean, and "path" has neither
// mark and is plain text. A suffix other than "bool" or "u32" falls through to i64, so a new type
// needs its own case here.
ArgKey parse_key(std::string_view word) {
  if (word.ends_with('?')) return {std::string(word.substr(0, word.size() - 1)), ArgType::optional_text};
  auto colon = word.find(':');
  if (colon == std::string_view::npos) return {std::string(word), ArgType::text};
  std::string_view type = word.substr(colon + 1);
  ArgType kind = type == "bool" ? ArgType::boolean : type == "u32" ? ArgType::u32 : ArgType::i64;
  return {std::string(word.substr(0, colon)), kind};
}

// These names go out in command_table_json. The switch has no default, so the return after it only
// serves a value outside the enumerators.
std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "string";
    case ArgType::optional_text:
      return "string?";
    case ArgType::boolean:
      return "boolean";
    case ArgType::u32:
      return "u32";
    case ArgType::i64:
      return "i64";
  }
  return "string";
}

// A value each reader of that type accepts.
Json good_value(ArgType type) {
  // Both text kinds share the default. The path they get lies under a folder not expected to
  // exist, so a handler that does get past its arguments finds no repository there.
  switch (type) {
    case ArgType::boolean:
      return false;
    case ArgType::u32:
    case ArgType::i64:
      return 1;
    default:
      return "/nonexistent/brimwater-probe";
  }
}

}  // namespace

// Splits the entry at spaces, keeping the order: "repoPath path staged:bool" gives a text, a text
// and a boolean. An unlisted command and one listed with "" both return an empty list, so a caller
// that must tell them apart has to look in kKeys itself.
std::vector<ArgKey> command_keys(std::string_view command) {
  std::vector<ArgKey> keys;
  for (const auto& [name, words] : kKeys) {
    if (name != command) continue;
    std::string_view rest = words;
    while (!rest.empty()) {
      auto space = rest.find(' ');
      std::string_view word = rest.substr(0, space);
      if (!word.empty()) keys.push_back(parse_key(word));
      // The last word has no space after it. Without this break, npos + 1 would wrap to 0, nothing
      // would be removed and the loop would not end.
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
  }
  return keys;
}

Json command_table_json() {
  Json table = Json::array();
  for (const auto& row : command_table()) {
    Json keys = Json::array();
    for (const auto& key : command_keys(row.name)) keys.push_back({{"name", key.name}, {"type", type_name(key.type)}});
    // Immediate commands run in the dispatcher itself and need no handler, so a null handler means
    // not built only for a task.
    bool built = row.runs_as == RunsAs::immediate || row.handler != nullptr;
    table.push_back({{"name", std::string(row.name)},
                     {"runsAs", row.runs_as == RunsAs::immediate ? "immediate" : "task"},
                     {"built", built},
                     {"keys", std::move(keys)}});
  }
  return table;
}

namespace {

// The answer of one probe call. Immediate commands go through a dispatcher
// with no window operations, which refuses them once their keys are read.
Reply probe(const CommandRow& row, const Json& body) {
  // A task's handler is called directly on this thread, without the pool, the lock or the
  // exception guard of the dispatcher.
  if (row.runs_as == RunsAs::task) return row.handler(CommandArgs(row.name, body));
  TaskPool pool(1);
  // The dispatcher keeps only a span over this one-row table, so the array is declared before it
  // and outlives it.
  const CommandRow only[] = {row};
  Dispatcher dispatcher(pool, ShellOperations{}, only);
  std::optional<EncodedReply> answer;
  // Capturing `answer` by reference works because immediate commands call the sink inline, before
  // dispatch_command returns.
  dispatcher.dispatch_command(row.name, body, [&](EncodedReply reply) { answer = std::move(reply); });
  if (!answer) return Reply::failure(Json("no answer"));
  // The flag false makes the parser return a discarded value instead of throwing on bad JSON.
  return {answer->ok, Json::parse(answer->json, nullptr, false), std::nullopt};
}

// A list that disagrees with its handler could let a probe reach the work:
// with no git on PATH that work can only fail.
class NoGitOnPath {
 public:
  // Copies the old value before setenv, which may invalidate the pointer getenv returned. The
  // change holds for the whole process, not just this thread.
  NoGitOnPath() {
    if (const char* path = std::getenv("PATH")) saved_ = path;
    setenv("PATH", "/nonexistent", 1);
  }
  ~NoGitOnPath() {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  // A copy would restore PATH a second time, at the end of its own life.
  NoGitOnPath(const NoGitOnPath&) = delete;
  NoGitOnPath& operator=(const NoGitOnPath&) = delete;

 private:
  // Empty when PATH was not set at all, so the destructor removes it again instead of leaving it
  // set to an empty text.
  std::optional<std::string> saved_;
};

}  // namespace

std::vector<std::string> check_command_keys(std::span<const CommandRow> table) {
  // Declared first and so destroyed last: PATH comes back after the final probe, also when an
  // exception leaves the function.
  NoGitOnPath no_git;
  std::vector<std::string> problems;
  auto in_table = [&](std::string_view name) {
    for (const auto& row : table)
      if (row.name == name) return true;
    return false;
  };
  // Compares all of kKeys with the given table, so a table holding only some of the commands gets
  // one line for each command it lacks.
  for (const auto& [name, words] : kKeys) {
    if (!in_table(name)) problems.push_back(std::string(name) + ": listed with keys but not in the command table");
  }
  for (const auto& row : table) {
    // An unbuilt task has no handler to call, so it is skipped before probe could use the null
    // pointer.
    if (row.runs_as == RunsAs::task && row.handler == nullptr) continue;
    bool listed = false;
    for (const auto& entry : kKeys) listed = listed || entry.first == row.name;
    if (!listed) {
      problems.push_back(std::string(row.name) + ": built, but no keys are listed");
      continue;
    }
    // A command listed as reading no keys cannot be probed without its work.
    auto keys = command_keys(row.name);
    Json body = Json::object();
    // For get_diff the probes send a list as repoPath, then a good repoPath with a list as path,
    // then both good with a list as staged. Each refusal has to name the key that holds the list.
    for (const auto& key : keys) {
      Json probe_body = body;
      probe_body[key.name] = Json::array();  // no reader takes a list
      Reply reply = bw::probe(row, probe_body);
      std::string expected = "invalid args `" + key.name + "` for command `" + std::string(row.name) + "`";
      std::string got = reply.ok                  ? "success"
                        : reply.value.is_string() ? reply.value.get<std::string>()
                                                  : reply.value.dump();
      // Only the start is compared, so the reader may add its own detail after the command name.
      if (reply.ok || !got.starts_with(expected)) {
        problems.push_back(std::string(row.name) + ": expected the handler to read `" + key.name +
                           "` next; it answered " + got);
        // Later probes build on this key having been read in its place, so after one mismatch they
        // would only repeat the same problem.
        break;
      }
      body[key.name] = good_value(key.type);
    }
  }
  return problems;
}

}  // namespace bw
