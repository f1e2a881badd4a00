// The argument keys listed for each command, proved against the handlers, and
// the table the page's contract test reads.
#include <string>

#include <gtest/gtest.h>

#include "core/commands/dispatch_keys.hpp"
#include "support/checked_in.hpp"

namespace bw {
namespace {

Reply reads_repo_then_path(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(path, args.text("path"));
  return Reply::success(Json(repo + path));
}

Reply reads_repo_only(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  return Reply::success(Json(repo));
}

Reply reads_limit_as_number(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(limit, args.u32("limit"));
  BW_ARG(all, args.boolean("allBranches"));
  return Reply::failure(Json(repo + std::to_string(limit) + (all ? "all" : "")));
}

TEST(CommandKeys, TheListedKeysAreWhatEveryHandlerReads) {
  auto problems = check_command_keys();
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST(CommandKeys, TheCheckNamesAHandlerThatDisagrees) {
  // Rows named after real commands so that their listed keys apply:
  // get_status lists repoPath only, unstage_path lists repoPath and path.
  struct Case {
    const char* what;
    CommandRow row;
    const char* expected;  // empty: no problem
  };
  const Case cases[] = {
      {"reads one key fewer than listed",
       {"unstage_path", RunsAs::task, reads_repo_only},
       "unstage_path: expected the handler to read `path` next; it answered success"},
      {"reads what is listed", {"unstage_path", RunsAs::task, reads_repo_then_path}, ""},
      {"reads the listed keys in the listed order and types", {"get_log", RunsAs::task, reads_limit_as_number}, ""},
      {"built with no keys listed",
       {"gh_accounts", RunsAs::task, reads_repo_only},
       "gh_accounts: built, but no keys are listed"},
      {"an immediate command, through a dispatcher without a window",
       {"open_repo_window", RunsAs::immediate, nullptr},
       ""},
      {"a task row not built yet is not probed", {"pr_list", RunsAs::task, nullptr}, ""},
  };
  for (const auto& c : cases) {
    const CommandRow table[] = {c.row};
    auto problems = check_command_keys(table);
    // Every listed command outside this one-row table is reported too; keep
    // only the row's own lines.
    std::vector<std::string> own;
    for (const auto& p : problems)
      if (p.starts_with(std::string(c.row.name) + ":")) own.push_back(p);
    if (std::string(c.expected).empty()) {
      EXPECT_TRUE(own.empty()) << c.what << ": " << (own.empty() ? "" : own[0]);
    } else {
      ASSERT_EQ(own.size(), 1u) << c.what;
      EXPECT_EQ(own[0], c.expected) << c.what;
    }
  }
}

TEST(CommandKeys, AHandlerReadingAnUnlistedKeyFirstIsCaught) {
  // unstage_path lists repoPath then path; this one reads path first.
  auto reads_path_first = [](const CommandArgs& args) -> Reply {
    BW_ARG(path, args.text("path"));
    BW_ARG(repo, args.text("repoPath"));
    return Reply::success(Json(repo + path));
  };
  const CommandRow table[] = {{"unstage_path", RunsAs::task, +reads_path_first}};
  auto problems = check_command_keys(table);
  ASSERT_FALSE(problems.empty());
  bool named = false;
  for (const auto& p : problems)
    named = named || p.starts_with(
                         "unstage_path: expected the handler to read `repoPath` next; it answered invalid args `path`");
  EXPECT_TRUE(named);
}

TEST(CommandKeys, ThePageReadsTheTableTheCoreHasNow) {
  std::string failure =
      test::compare_checked_in("src/lib/testing/data/command-table.json", command_table_json().dump(2) + "\n");
  EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace bw
