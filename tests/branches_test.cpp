/*
 * Checks how git's branch listing and its left-right commit counts become BranchInfo and
 * AheadBehind values. Fixed texts come first and pin what happens to short or odd lines; real
 * repositories with remotes, upstreams and a deleted remote branch follow. The last test pins the
 * JSON of the two handlers as text. Commit times are expected as literal numbers, so the fixtures
 * must date their commits the same way on every run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/branches.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/history_data.hpp"

namespace bw {
namespace {

using test::TempRepo;

using Names = std::vector<std::string>;

Names names(const std::vector<BranchInfo>& branches) {
  Names out;
  for (const auto& b : branches) out.push_back(b.name);
  return out;
}

// The result points into the given vector and must not outlive it; null when no branch has the
// name.
const BranchInfo* find(const std::vector<BranchInfo>& branches, const std::string& name) {
  for (const auto& b : branches)
    if (b.name == name) return &b;
  return nullptr;
}

BranchInfo branch(std::string name, std::string oid, std::optional<std::string> upstream,
                  std::optional<std::string> track, bool remote, std::int64_t committed) {
  return {std::move(name), std::move(oid), std::move(upstream), std::move(track), remote, committed};
}

TEST(ParseBranches, CapturedLocalAndRemoteRefs) {
  auto branches = parse_branches(test::captured_history("branches.bin"));
  EXPECT_EQ(names(branches), (Names{"feature/x", "main", "plain", "origin/main"}));
  // The expected oid is copied from the parsed value, so this line tests the other fields only.
  EXPECT_EQ(branches[1], branch("main", branches[1].oid, "origin/main", "[ahead 3]", false, 1704423845));
  EXPECT_EQ(branches[0].upstream, std::nullopt);
  EXPECT_EQ(branches[0].track, std::nullopt);
  EXPECT_TRUE(branches[3].is_remote);
  EXPECT_EQ(branches[3].upstream, std::nullopt);
  EXPECT_EQ(branches[3].oid.size(), 7u);
}

TEST(ParseBranches, LinesThatDoNotFit) {
  // The tab-separated fields are ref, name, oid, upstream, track and time. A line needs the first
  // three: with two it is dropped, while a missing or empty later field becomes null, or 0 for the
  // time. " 17 " is read as 17, "soon" as 0, and a seventh field is ignored. Names ending in /HEAD
  // are dropped, under refs/heads as well as under refs/remotes.
  struct Case {
    std::string text;
    std::vector<BranchInfo> want;
  } cases[] = {
      {"", {}},
      {"\n  \n\t\n", {}},
      {"refs/heads/a\ta\n", {}},
      {"refs/heads/a\ta\t1234567", {branch("a", "1234567", std::nullopt, std::nullopt, false, 0)}},
      {"refs/heads/a\ta\t1\t\t\t\r\n", {branch("a", "1", std::nullopt, std::nullopt, false, 0)}},
      {"refs/heads/a\ta\t1\tu\t[gone]\t 17 \textra\n", {branch("a", "1", "u", "[gone]", false, 17)}},
      {"refs/heads/a\ta\t1\t\t\tsoon\n", {branch("a", "1", std::nullopt, std::nullopt, false, 0)}},
      {"refs/remotes/up/HEAD\tup/HEAD\t1\nrefs/heads/x/HEAD\tx/HEAD\t1\nrefs/remotes/up/b\tup/b\t2\n",
       {branch("up/b", "2", std::nullopt, std::nullopt, true, 0)}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_branches(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(ParseAheadBehind, CountsLeftThenRight) {
  // The left number is what the upstream has alone, so "3\t5" means 5 ahead and 3 behind. A count
  // that cannot be read becomes 0 without shifting the other: "x 2" is still 2 ahead.
  EXPECT_EQ(parse_left_right_counts("3\t5\n"), (AheadBehind{5, 3, true}));
  EXPECT_EQ(parse_left_right_counts(""), (AheadBehind{0, 0, true}));
  EXPECT_EQ(parse_left_right_counts("x 2"), (AheadBehind{2, 0, true}));
}

TEST(ReadBranches, NewRepositoryAndNonRepository) {
  TempRepo repo;
  auto branches = read_branches(repo.path());
  ASSERT_TRUE(branches);
  EXPECT_TRUE(branches->empty());
  // HEAD names no commit yet, which is answered with zeros and not with an error.
  auto counts = read_ahead_behind(repo.path());
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (AheadBehind{0, 0, false}));

  test::TempDir plain;
  auto none = read_branches(plain.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), GitErrorKind::not_a_repo);
}

TEST(ReadBranches, UpstreamsGoneUpstreamAndNameSharedWithTag) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  test::BareRemote remote;
  remote.connect(repo);
  // Adds refs/remotes/origin/HEAD, which must not appear in the list below.
  repo.git({"remote", "set-head", "origin", "main"});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit_file("t.txt", "1\n", "topic");
  repo.git({"push", "-q", "-u", "origin", "topic"});
  repo.git({"checkout", "-q", "main"});
  // With a tag of the same name git may shorten the branch to "heads/v1" to keep the two apart;
  // the list must still call it v1.
  repo.git({"branch", "v1"});
  repo.git({"tag", "v1"});
  // This also removes the local origin/topic, but `topic` keeps its upstream setting. Git reports
  // that state as "[gone]".
  repo.git({"push", "-q", "origin", "--delete", "topic"});

  auto branches = read_branches(repo.path());
  ASSERT_TRUE(branches) << git_error_message(branches.error());
  EXPECT_EQ(names(*branches), (Names{"main", "topic", "v1", "origin/main"}));
  const BranchInfo* main = find(*branches, "main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->upstream, "origin/main");
  EXPECT_EQ(main->track, std::nullopt);  // up to date
  EXPECT_FALSE(main->is_remote);
  EXPECT_EQ(main->committed, 1704164645);
  EXPECT_EQ(main->oid, repo.git({"rev-parse", "--short", "main"}).substr(0, main->oid.size()));
  const BranchInfo* topic = find(*branches, "topic");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->upstream, "origin/topic");
  EXPECT_EQ(topic->track, "[gone]");
  EXPECT_EQ(find(*branches, "v1")->upstream, std::nullopt);
  EXPECT_TRUE(find(*branches, "origin/main")->is_remote);

  // A gone upstream cannot be counted against: the fallback counts what no
  // remote-tracking branch has.
  repo.git({"checkout", "-q", "topic"});
  auto gone = read_ahead_behind(repo.path());
  ASSERT_TRUE(gone);
  // `topic` has one commit of its own and shares its base with origin/main, so only that one
  // counts.
  EXPECT_EQ(*gone, (AheadBehind{1, 0, false}));
}

TEST(ReadAheadBehind, UpstreamCountsAndFallbacks) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.commit_file("a.txt", "2\n", "second");
  // With no remote at all, both commits count as ahead, and `has_upstream` tells the caller that
  // they were not measured against an upstream.
  auto no_remote = read_ahead_behind(repo.path());
  ASSERT_TRUE(no_remote);
  EXPECT_EQ(*no_remote, (AheadBehind{2, 0, false}));

  test::BareRemote remote;
  remote.connect(repo);
  // Moves the remote on without this repository; the fetch then makes it the one commit that main
  // is behind.
  remote.push_commit_elsewhere("b.txt", "theirs\n");
  repo.git({"fetch", "-q", "origin"});
  repo.commit_file("c.txt", "1\n", "mine one");
  repo.commit_file("c.txt", "2\n", "mine two");
  // A file called HEAD makes the word ambiguous to git, which could take it for a path. The counts
  // must not suffer from it.
  repo.write("HEAD", "a file named like the revision\n");
  auto tracked = read_ahead_behind(repo.path());
  ASSERT_TRUE(tracked);
  EXPECT_EQ(*tracked, (AheadBehind{2, 1, true}));

  // The new branch has no upstream, so the fallback counts the two commits made on main plus this
  // one: 3. Behind stays 0, although origin/main has a commit this branch lacks.
  repo.git({"checkout", "-q", "-b", "local-only"});
  repo.commit_file("d.txt", "1\n", "local three");
  auto no_upstream = read_ahead_behind(repo.path());
  ASSERT_TRUE(no_upstream);
  EXPECT_EQ(*no_upstream, (AheadBehind{3, 0, false}));

  // HEAD is on a commit that a remote-tracking branch already has, so nothing is left to count.
  repo.git({"checkout", "-q", "--detach", "origin/main"});
  auto detached = read_ahead_behind(repo.path());
  ASSERT_TRUE(detached);
  EXPECT_EQ(*detached, (AheadBehind{0, 0, false}));
}

TEST(BranchHandlers, AnswerRecordsInFieldOrder) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  Json args = {{"repoPath", repo.path()}};
  Reply list = call_command(CommandArgs("list_branches", args));
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.value.size(), 1u);
  std::string oid = list.value[0]["oid"];
  // Compared as text so that field order matters, and so that an absent upstream or track is seen
  // to be written as null and not left out.
  EXPECT_EQ(list.value[0].dump(), R"({"name":"main","oid":")" + oid +
                                      R"(","upstream":null,"track":null,"is_remote":false,"committed":1704164645})");
  Reply counts = call_command(CommandArgs("ahead_behind", args));
  ASSERT_TRUE(counts.ok);
  EXPECT_EQ(counts.value.dump(), R"({"ahead":1,"behind":0,"has_upstream":false})");
}

}  // namespace
}  // namespace bw
