// The command table: each row's argument keys proved against its handler, and
// the table the page's contract test reads.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/commands/dispatch.hpp"
#include "support/checked_in.hpp"
#include "support/scoped_env.hpp"

namespace bw {
namespace {

// A value each reader of that type accepts.
Json good_value(ArgType type) {
  switch (type) {
    case ArgType::boolean:
      return false;
    case ArgType::u32:
    case ArgType::i64:
    case ArgType::optional_u32:
      return 1;
    default:
      return "/nonexistent/brimwater-probe";
  }
}

// The answer of one probe call. Immediate commands go through a dispatcher
// with no window operations, which refuses them once their keys are read.
Reply probe(const CommandRow& row, const Json& body) {
  if (row.runs_as == RunsAs::task) return row.handler(CommandArgs(row.name, body));
  TaskPool pool(1);
  const CommandRow only[] = {row};
  Dispatcher dispatcher(pool, ShellOperations{}, only);
  std::optional<EncodedReply> answer;
  dispatcher.dispatch_command(row.name, body, [&](EncodedReply reply) { answer = std::move(reply); });
  if (!answer) return Reply::failure(Json("no answer"));
  return {answer->ok, Json::parse(answer->json, nullptr, false), std::nullopt};
}

// Calls each row's handler with the keys before the k-th given and the
// k-th of a wrong type, and expects the failure to name the k-th key. No call
// ever has all its keys, so no handler reaches its work. One line per
// disagreement; empty when every row's keys are what its handler reads.
std::vector<std::string> check_command_keys(std::span<const CommandRow> table) {
  // A row whose keys disagree with its handler could let a probe reach the
  // work: with no git on PATH that work can only fail.
  test::ScopedEnv no_git("PATH", "/nonexistent");
  std::vector<std::string> problems;
  for (const auto& row : table) {
    // A row that lists no keys runs its work here: with no program on PATH
    // that work can only end quickly, and it must not ask for a key.
    if (row.keys.empty()) {
      Reply reply = probe(row, Json::object());
      if (!reply.ok && reply.value.is_string() && reply.value.get<std::string>().starts_with("invalid args `"))
        problems.push_back(std::string(row.name) + ": lists no keys, but its handler answered " +
                           reply.value.get<std::string>());
      continue;
    }
    Json body = Json::object();
    for (const auto& key : row.keys) {
      std::string name(key.name);
      Json probe_body = body;
      probe_body[name] = Json::array();  // no reader takes a list
      Reply reply = probe(row, probe_body);
      std::string expected = "invalid args `" + name + "` for command `" + std::string(row.name) + "`";
      std::string got = reply.ok                  ? "success"
                        : reply.value.is_string() ? reply.value.get<std::string>()
                                                  : reply.value.dump();
      if (reply.ok || !got.starts_with(expected)) {
        problems.push_back(std::string(row.name) + ": expected the handler to read `" + name + "` next; it answered " +
                           got);
        break;
      }
      body[name] = good_value(key.type);
    }
  }
  return problems;
}

Reply reads_repo_then_path(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return Reply::success(Json(repo + path));
}

Reply reads_repo_only(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return Reply::success(Json(repo));
}

Reply reads_nothing(const CommandArgs&) { return Reply::success(Json(nullptr)); }

Reply reads_path_then_repo(const CommandArgs& args) {
  BW_ARG(path, args.text("path"));
  BW_ARG(repo, args.text("repoPath"));
  return Reply::success(Json(repo + path));
}

Reply reads_limit_as_number(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(limit, args.u32("limit"));
  BW_ARG(all, args.boolean("allBranches"));
  return Reply::failure(Json(repo + std::to_string(limit) + (all ? "all" : "")));
}

TEST(CommandTable, EveryRowListsTheKeysItsHandlerReads) {
  auto problems = check_command_keys(command_table());
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST(CommandTable, TheCheckNamesARowThatDisagreesWithItsHandler) {
  constexpr ArgKey repo{"repoPath", ArgType::text};
  constexpr ArgKey path{"path", ArgType::text};
  struct Case {
    const char* what;
    CommandRow row;
    const char* expected;  // empty: no problem
  };
  const Case cases[] = {
      {"reads one key fewer than listed",
       {"unstage_path", RunsAs::task, reads_repo_only, {repo, path}},
       "unstage_path: expected the handler to read `path` next; it answered success"},
      {"reads what is listed", {"unstage_path", RunsAs::task, reads_repo_then_path, {repo, path}}, ""},
      {"reads the listed keys in another order",
       {"unstage_path", RunsAs::task, reads_path_then_repo, {repo, path}},
       "unstage_path: expected the handler to read `repoPath` next; it answered invalid args `path` for command "
       "`unstage_path`: command unstage_path missing required key path"},
      {"reads the listed keys in the listed order and types",
       {"get_log",
        RunsAs::task,
        reads_limit_as_number,
        {repo, {"limit", ArgType::u32}, {"allBranches", ArgType::boolean}}},
       ""},
      // A key's type shows once the next key is read; the probe cannot see
      // the last key's type without running the work.
      {"lists as a text a number the handler reads",
       {"get_log",
        RunsAs::task,
        reads_limit_as_number,
        {repo, {"limit", ArgType::text}, {"allBranches", ArgType::boolean}}},
       "get_log: expected the handler to read `allBranches` next; it answered invalid args `limit` for command "
       "`get_log`: invalid type: string \"/nonexistent/brimwater-probe\", expected u32"},
      {"no keys listed, reading one",
       {"gh_accounts", RunsAs::task, reads_repo_only, {}},
       "gh_accounts: lists no keys, but its handler answered invalid args `repoPath` for command `gh_accounts`: "
       "command gh_accounts missing required key repoPath"},
      {"no keys listed, reading none", {"gh_accounts", RunsAs::task, reads_nothing, {}}, ""},
      {"an immediate command, through a dispatcher without a window",
       {"open_repo_window", RunsAs::immediate, nullptr, {{"repoId"}, {"displayName"}}},
       ""},
      {"an immediate command listing a key the dispatcher does not read",
       {"reveal_path", RunsAs::immediate, nullptr, {{"where"}}},
       "reveal_path: expected the handler to read `where` next; it answered invalid args `path` for command "
       "`reveal_path`: command reveal_path missing required key path"},
  };
  for (const auto& c : cases) {
    const CommandRow table[] = {c.row};
    auto problems = check_command_keys(table);
    if (std::string(c.expected).empty()) {
      EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0]);
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.what;
      EXPECT_EQ(problems[0], c.expected) << c.what;
    }
  }
}

TEST(CommandTable, NamesAreUniqueAndMatchedExactlyWithThreeImmediate) {
  std::set<std::string_view> names;
  std::set<std::string_view> immediate;
  for (const auto& row : command_table()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    if (row.runs_as == RunsAs::immediate) immediate.insert(row.name);
    std::set<std::string_view> keys;
    for (const auto& key : row.keys) EXPECT_TRUE(keys.insert(key.name).second) << row.name << " lists " << key.name;
  }
  EXPECT_EQ(immediate, (std::set<std::string_view>{"open_repo_window", "reveal_path", "open_path"}));
  for (auto name : {"add_repo", "get_status", "rename_branch", "pr_remove_reviewer", "gh_switch", "switch_force"})
    EXPECT_NE(find_command(name), nullptr) << name;
  EXPECT_EQ(find_command("Get_Status"), nullptr);
  EXPECT_EQ(find_command("get_status "), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(CommandTable, ThePageReadsTheTableTheCoreHasNow) {
  std::string failure =
      test::compare_checked_in("src/lib/testing/data/command-table.json", command_table_json().dump(2) + "\n");
  EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace bw
