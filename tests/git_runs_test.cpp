// A recording git stand-in in front of the real one, over every built
// command: each git run that takes revisions and may meet a path must close
// its revisions with "--", or a file named like one (HEAD, main, v1) turns it
// ambiguous or into a path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/dispatch.hpp"
#include "core/git/process.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

using Json = nlohmann::json;

// Subcommands that read "REV... [--] PATH...".
const std::set<std::string> kRevisionsAndPaths{"log", "rev-list", "show", "diff", "reset", "checkout",
                                               "restore", "blame", "grep", "ls-tree", "diff-tree",
                                               "whatchanged", "shortlog", "cherry"};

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
  repo.commit_file("a.txt", "a\n", "first");
  for (const char* decoy : {"HEAD", "main", "v1", "HEAD:a.txt"}) repo.commit_file(decoy, "decoy\n", "decoy");
  repo.git({"remote", "add", "origin", remote.path()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.git({"tag", "v1"});
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");

  test::TempDir stand_in;
  const std::string log = stand_in / "runs.log";
  const std::string real = find_program("git");
  test::write_file(stand_in / "git",
                   "#!/bin/sh\n(for a in \"$@\"; do printf '%s\\037' \"$a\"; done; echo) >> '" + log +
                       "'\nexec '" + real + "' \"$@\"\n");
  ::chmod((stand_in / "git").c_str(), 0755);
  const std::string saved = std::getenv("PATH");
  setenv("PATH", (stand_in.path() + ":" + saved).c_str(), 1);

  const std::string r = repo.path();
  test::TempDir parent;
  // Arguments for every command that is built; a new one must add its row.
  const std::vector<std::pair<std::string, Json>> calls{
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
      {"discard_all", {{"repoPath", r}}},
      {"add_repo", {{"path", r}}},
      {"init_repo", {{"path", parent / "made"}}},
      {"clone_repo", {{"url", remote.path()}, {"destParent", parent.path()}}},
  };
  std::set<std::string> called;
  for (const auto& [name, body] : calls) {
    const CommandRow* row = find_command(name);
    ASSERT_TRUE(row && row->handler) << name;
    row->handler(CommandArgs(name, body));
    called.insert(name);
  }
  setenv("PATH", saved.c_str(), 1);
  for (const CommandRow& row : command_table())
    if (row.handler) {
      EXPECT_TRUE(called.contains(std::string(row.name))) << row.name << " has no row here";
    }

  auto runs = read_runs(log);
  ASSERT_GT(runs.size(), calls.size());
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
