// A recording git stand-in in front of the real one, over every built
// command: each git run that takes revisions and may meet a path must close
// its revisions with "--", or a file named like one (HEAD, main, v1) turns it
// ambiguous or into a path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands/dispatch.hpp"
#include "core/git/process.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

using Json = nlohmann::json;

// Subcommands that read "REV... [--] PATH...".
const std::set<std::string> kRevisionsAndPaths{"log",       "rev-list",    "show",     "diff",  "reset",
                                               "checkout",  "restore",     "blame",    "grep",  "ls-tree",
                                               "diff-tree", "whatchanged", "shortlog", "cherry"};

std::vector<std::vector<std::string>> read_runs(const std::string& log) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> args;
    std::stringstream fields(line);
    std::string arg;
    while (std::getline(fields, arg, '\x1f')) args.push_back(arg);
    runs.push_back(args);
  }
  return runs;
}

// The subcommand: the first argument that is no global option.
std::string subcommand(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" || args[i] == "-C") {
      ++i;
      continue;
    }
    if (!args[i].starts_with("-")) return args[i];
  }
  return {};
}

TEST(GitRuns, EveryRunThatMayMeetAPathClosesItsRevisions) {
  test::isolate_git_environment();
  test::TempRepo repo;
  test::TempRepo remote(true);
  const std::string first = repo.commit_file("a.txt", "a\n", "first");
  for (const char* decoy : {"HEAD", "main", "feature", "v1", "HEAD:a.txt"}) repo.commit_file(decoy, "decoy\n", "decoy");
  repo.git({"remote", "add", "origin", remote.path()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.git({"tag", "v1"});
  repo.git({"checkout", "-q", "-b", "feature"});
  const std::string picked = repo.commit_file("f.txt", "f\n", "on feature");
  repo.git({"push", "-q", "origin", "feature"});
  repo.git({"checkout", "-q", "main"});
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");

  test::TempDir stand_in;
  const std::string log = stand_in / "runs.log";
  const std::string real = find_program("git");
  test::write_file(stand_in / "git", "#!/bin/sh\n(for a in \"$@\"; do printf '%s\\037' \"$a\"; done; echo) >> '" + log +
                                         "'\nexec '" + real + "' \"$@\"\n");
  ::chmod((stand_in / "git").c_str(), 0755);
  // The commands that run gh meet this one, never the network.
  test::write_file(stand_in / "gh", "#!/bin/sh\nexit 1\n");
  ::chmod((stand_in / "gh").c_str(), 0755);
  const std::string saved = std::getenv("PATH");
  std::optional<test::ScopedEnv> recorded(std::in_place, "PATH", stand_in.path() + ":" + saved);
  // Set-up between calls runs the real git, so only the commands' own runs are listed.
  auto unrecorded = [&](const std::function<void()>& step) {
    return [&saved, step] {
      test::ScopedEnv unrecorded_path("PATH", saved);
      step();
    };
  };

  const std::string r = repo.path();
  test::TempDir parent;
  // Arguments for every command that is built; a new one must add its row.
  struct Call {
    std::string name;
    Json body;
    std::function<void()> before = {};
  };
  const std::vector<Call> calls{
      {"get_status", {{"repoPath", r}}},
      {"get_diff", {{"repoPath", r}, {"path", "a.txt"}, {"staged", false}}},
      {"get_file_versions", {{"repoPath", r}, {"path", "a.txt"}, {"mode", "unstaged"}}},
      {"list_tree", {{"repoPath", r}}},
      {"head_is_pushed", {{"repoPath", r}}},
      {"list_branches", {{"repoPath", r}}},
      {"ahead_behind", {{"repoPath", r}}},
      {"get_log", {{"repoPath", r}, {"limit", 10}, {"allBranches", false}}},
      {"file_log", {{"repoPath", r}, {"path", "a.txt"}, {"limit", 10}}},
      {"unpushed_commits", {{"repoPath", r}}},
      {"list_stashes", {{"repoPath", r}}},
      {"list_tags", {{"repoPath", r}}},
      {"stage_path", {{"repoPath", r}, {"path", "a.txt"}, {"force", false}}},
      {"unstage_path", {{"repoPath", r}, {"path", "a.txt"}}},
      {"apply_patch", {{"repoPath", r}, {"patch", "x"}, {"cached", true}, {"reverse", false}}},
      {"stash_push", {{"repoPath", r}, {"message", "aside"}}},
      {"stash_apply", {{"repoPath", r}, {"id", "stash@{0}"}}},
      {"stash_drop", {{"repoPath", r}, {"id", "stash@{0}"}}},
      {"stash_pop", {{"repoPath", r}, {"id", "stash@{0}"}}},
      {"discard_path", {{"repoPath", r}, {"path", "a.txt"}, {"untracked", false}}},
      {"commit", {{"repoPath", r}, {"message", "m"}, {"amend", false}}},
      {"create_tag", {{"repoPath", r}, {"name", "t2"}, {"at", "HEAD"}}},
      {"checkout_tag", {{"repoPath", r}, {"name", "t2"}}},
      {"delete_tag", {{"repoPath", r}, {"name", "t2"}}},
      {"commit_files", {{"repoPath", r}, {"hash", first}}},
      {"commit_file_diff", {{"repoPath", r}, {"hash", first}, {"path", "a.txt"}}},
      {"compare_refs", {{"repoPath", r}, {"base", "main"}, {"target", "feature"}}},
      {"get_file_content", {{"repoPath", r}, {"path", "a.txt"}}},
      {"write_file", {{"repoPath", r}, {"path", "w.txt"}, {"content", "w\n"}}},
      {"create_file", {{"repoPath", r}, {"path", "c.txt"}}},
      {"create_dir", {{"repoPath", r}, {"path", "d"}}},
      {"rename_path", {{"repoPath", r}, {"from", "c.txt"}, {"to", "c2.txt"}}},
      {"duplicate_path", {{"repoPath", r}, {"path", "a.txt"}}},
      {"delete_path", {{"repoPath", r}, {"path", "c2.txt"}}},
      {"restore_path", {{"repoPath", r}, {"path", "a.txt"}}},
      {"grep_repo",
       {{"repoPath", r},
        {"query", "-a"},
        {"caseSensitive", false},
        {"regex", true},
        {"wholeWord", true},
        {"searchKey", ""},
        {"searchSerial", 0}}},
      {"discard_all", {{"repoPath", r}}},
      {"create_branch", {{"repoPath", r}, {"name", "b1"}}},
      {"switch_branch", {{"repoPath", r}, {"name", "main"}}},
      {"create_branch_at", {{"repoPath", r}, {"name", "b2"}, {"start", "feature"}}},
      {"switch_force", {{"repoPath", r}, {"name", "main"}}},
      {"checkout_commit", {{"repoPath", r}, {"hash", first}}},
      {"rename_branch", {{"repoPath", r}, {"old", "b1"}, {"new", "b3"}}, unrecorded([&] {
         repo.git({"checkout", "-q", "main"});
       })},
      {"delete_branch", {{"repoPath", r}, {"name", "b3"}, {"force", true}}},
      {"set_upstream", {{"repoPath", r}, {"branch", "main"}, {"upstream", "origin/main"}}},
      {"fetch", {{"repoPath", r}}},
      {"pull", {{"repoPath", r}, {"mode", "ff-only"}, {"autostash", true}}},
      {"push", {{"repoPath", r}, {"setUpstream", false}, {"remote", nullptr}, {"branch", nullptr}}},
      {"push_branch", {{"repoPath", r}, {"remote", "origin"}, {"branch", "main"}}},
      {"update_branch", {{"repoPath", r}, {"remote", "origin"}, {"branch", "feature"}}},
      {"cherry_pick", {{"repoPath", r}, {"hash", picked}}},
      {"revert_commit", {{"repoPath", r}, {"hash", picked}}},
      {"merge_branch", {{"repoPath", r}, {"name", "feature"}}},
      {"rebase_onto", {{"repoPath", r}, {"onto", "b2"}}},
      {"reset_to", {{"repoPath", r}, {"hash", first}, {"mode", "mixed"}}},
      {"drop_commit", {{"repoPath", r}, {"hash", first}}, unrecorded([&] {
         repo.git({"reset", "-q", "--hard", "feature", "--"});
       })},
      {"operation_state", {{"repoPath", r}}, unrecorded([&] { repo.merge_conflict("m.txt", "ours\n", "theirs\n"); })},
      {"abort_operation", {{"repoPath", r}, {"kind", "merge"}}},
      {"continue_operation", {{"repoPath", r}, {"kind", "cherry_pick"}}, unrecorded([&] {
         repo.git({"checkout", "-q", "-b", "pick"});
         repo.commit_file("p.txt", "theirs\n", "theirs");
         repo.git({"checkout", "-q", "main"});
         repo.commit_file("p.txt", "ours\n", "ours");
         repo.git_raw({"cherry-pick", "pick"});
       })},
      {"skip_operation", {{"repoPath", r}, {"kind", "cherry_pick"}}},
      {"add_repo", {{"path", r}}},
      {"repo_provider", {{"repoPath", r}}},
      {"pr_list", {{"repoPath", r}}},
      {"pr_view", {{"repoPath", r}, {"number", 1}}},
      {"pr_files", {{"repoPath", r}, {"number", 1}}},
      {"pr_create", {{"repoPath", r}, {"title", "t"}, {"body", "b"}, {"base", "feature"}}},
      {"pr_review", {{"repoPath", r}, {"number", 1}, {"action", "approve"}, {"body", ""}}},
      {"pr_comment", {{"repoPath", r}, {"number", 1}, {"body", "b"}}},
      {"pr_merge", {{"repoPath", r}, {"number", 1}, {"method", "merge"}, {"headOid", std::string(40, 'a')}}},
      {"pr_add_reviewer", {{"repoPath", r}, {"number", 1}, {"reviewer", "bob"}}},
      {"pr_remove_reviewer", {{"repoPath", r}, {"number", 1}, {"reviewer", "bob"}}},
      {"gh_accounts", Json::object()},
      {"gh_switch", {{"user", "bob"}}},
      {"init_repo", {{"path", parent / "made"}}},
      {"clone_repo", {{"url", remote.path()}, {"destParent", parent.path()}}},
  };
  std::set<std::string> called;
  for (const auto& [name, body, before] : calls) {
    if (before) before();
    const CommandRow* row = find_command(name);
    ASSERT_TRUE(row && row->handler) << name;
    row->handler(CommandArgs(name, body));
    called.insert(name);
  }
  recorded.reset();
  for (const CommandRow& row : command_table())
    if (row.handler) {
      EXPECT_TRUE(called.contains(std::string(row.name))) << row.name << " has no row here";
    }

  auto runs = read_runs(log);
  // Every call runs git at least once, but those that run gh alone.
  std::size_t git_calls = 0;
  for (const auto& call : calls)
    if (!call.name.starts_with("gh_") && (!call.name.starts_with("pr_") || call.name == "pr_create")) ++git_calls;
  ASSERT_GE(runs.size(), git_calls);
  for (const auto& args : runs) {
    if (!kRevisionsAndPaths.contains(subcommand(args))) continue;
    bool closed = false;
    for (const auto& a : args) closed = closed || a == "--";
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_TRUE(closed) << "git run without \"--\": " << shown;
  }
}

}  // namespace
}  // namespace bw
