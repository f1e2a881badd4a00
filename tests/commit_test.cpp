/*
 * Runs make_commit, TempFile and head_in_upstream against throwaway repositories and then sends
 * commit and head_is_pushed through call_command to pin their JSON replies. The tests act through
 * the functions under test but read the outcome back from git or the disk. The Commit fixture
 * points TMPDIR at a directory of its own for the length of each test, so a message file left
 * there fails the teardown check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/git/commit.hpp"
#include "core/git/tempfile.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

class Commit : public ::testing::Test {
 protected:
  // tmp_ and repo_ are already built when this runs, so neither is created under the redirected
  // directory, which has to be empty at the end.
  void SetUp() override { tmpdir_.emplace("TMPDIR", tmp_.path()); }
  void TearDown() override {
    // The message file never stays behind, whatever git did.
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
    tmpdir_.reset();
  }

  // %B prints the stored message and git log ends the entry with one more newline, so a message
  // stored as "Reworded\n" reads back as "Reworded\n\n".
  std::string message_of(const std::string& rev = "HEAD") const { return repo_.git({"log", "-1", "--format=%B", rev}); }
  std::string count() const { return repo_.git({"rev-list", "--count", "HEAD"}); }

  TempDir tmp_;
  TempRepo repo_;
  // Optional because the override starts in SetUp and ends in TearDown, while tmp_ still exists.
  std::optional<test::ScopedEnv> tmpdir_;
};

TEST_F(Commit, CommitsTheStagedChangesWithTheMessage) {
  repo_.write("a.txt", "a");
  repo_.git({"add", "a.txt"});
  auto result = make_commit(repo_.path(), "Fix it\n\nDetails, with \"quotes\" and -dashes\n", false);
  ASSERT_TRUE(result) << git_error_message(result.error());
  EXPECT_NE(result->summary.find("Fix it"), std::string::npos) << result->summary;
  EXPECT_NE(result->summary.back(), '\n');
  EXPECT_EQ(message_of(), "Fix it\n\nDetails, with \"quotes\" and -dashes\n\n");
}

TEST_F(Commit, EmptyMessageIsRefusedAndNothingIsCommitted) {
  repo_.commit_file("a.txt", "a", "first");
  // Something is staged, so the refusal below can only come from the blank message, not from
  // having nothing to commit.
  repo_.write("b.txt", "b");
  repo_.git({"add", "b.txt"});
  for (const char* blank : {"", "  \n\t "}) {
    auto result = make_commit(repo_.path(), blank, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GitError::parse("Commit message is empty."));
  }
  EXPECT_EQ(count(), "1\n");
}

TEST_F(Commit, AmendWithoutAMessageKeepsTheOldOne) {
  repo_.commit_file("a.txt", "a", "Original subject");
  repo_.write("b.txt", "b");
  repo_.git({"add", "b.txt"});
  // With amend set, a blank message is no error: it means keep the old text. The staged b.txt
  // still joins the rewritten commit.
  ASSERT_TRUE(make_commit(repo_.path(), "   ", true));
  EXPECT_EQ(count(), "1\n");
  EXPECT_EQ(message_of(), "Original subject\n\n");
  EXPECT_EQ(repo_.git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\n");
}

TEST_F(Commit, AmendWithAMessageRewordsTheLastCommit) {
  repo_.commit_file("a.txt", "a", "Original");
  ASSERT_TRUE(make_commit(repo_.path(), "Reworded", true));
  EXPECT_EQ(count(), "1\n");
  EXPECT_EQ(message_of(), "Reworded\n\n");
}

TEST_F(Commit, RejectingHookIsAGitFailure) {
  repo_.commit_file("a.txt", "a", "first");
  repo_.write(".git/hooks/pre-commit", "#!/bin/sh\necho 'lint says no' >&2\nexit 1\n");
  // Git skips a hook that is not executable, and the commit would then go through.
  fs::permissions(repo_ / ".git/hooks/pre-commit", fs::perms::owner_all);
  repo_.write("b.txt", "b");
  repo_.git({"add", "b.txt"});
  auto result = make_commit(repo_.path(), "Blocked", false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GitErrorKind::git);
  EXPECT_NE(result.error().text().find("lint says no"), std::string::npos);
  EXPECT_EQ(count(), "1\n");
}

TEST_F(Commit, NothingStagedIsAGitFailure) {
  repo_.commit_file("a.txt", "a", "first");
  auto result = make_commit(repo_.path(), "Empty", false);
  ASSERT_FALSE(result);
  // Here git itself refuses, so the kind is git; a blank message is turned down with a parse error
  // instead.
  EXPECT_EQ(result.error().kind(), GitErrorKind::git);
}

TEST(TempFileTest, HoldsTheTextExactlyAndGoesAway) {
  std::string path;
  {
    auto file = TempFile::create("line\n\n  trailing  \n\n");
    ASSERT_TRUE(file);
    path = file->path();
    EXPECT_EQ(test::read_file(path), "line\n\n  trailing  \n\n");
    // The mask keeps the nine permission bits, which must be exactly 0600.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The move hands over the file under the same path without deleting it; removal comes when the
    // block ends.
    TempFile moved = std::move(*file);
    EXPECT_EQ(moved.path(), path);
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(HeadIsPushed, AgainstABareRemote) {
  TempRepo repo;
  EXPECT_EQ(head_in_upstream(repo.path()), false);  // no commit at all

  repo.commit_file("a.txt", "a", "first");
  EXPECT_EQ(head_in_upstream(repo.path()), false);  // no upstream

  test::BareRemote remote;
  remote.connect(repo);
  EXPECT_EQ(head_in_upstream(repo.path()), true);

  remote.push_commit_elsewhere("theirs.txt", "t");
  // Updates the tracking branch, without which the commit pushed elsewhere would go unseen here.
  repo.git({"fetch", "-q", "origin"});
  EXPECT_EQ(head_in_upstream(repo.path()), true);  // behind, but contained

  repo.commit_file("mine.txt", "m", "mine");
  EXPECT_EQ(head_in_upstream(repo.path()), false);

  TempDir missing;
  auto failed = head_in_upstream(missing / "absent");
  // Tests for an error, not for the answer false, which would count as a success. Git cannot be
  // started in a directory that does not exist, hence the spawn kind.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), GitErrorKind::spawn);
}

TEST(CommitHandlers, AnswerTheRecords) {
  TempRepo repo;
  repo.write("a.txt", "a");
  repo.git({"add", "a.txt"});
  Reply committed =
      call_command(CommandArgs("commit", Json{{"repoPath", repo.path()}, {"message", "Add a"}, {"amend", false}}));
  ASSERT_TRUE(committed.ok) << committed.value.dump();
  ASSERT_TRUE(committed.value.is_object());
  EXPECT_EQ(committed.value.size(), 1u);
  EXPECT_NE(committed.value["summary"].get<std::string>().find("Add a"), std::string::npos);

  Reply empty = call_command(CommandArgs("commit", Json{{"repoPath", repo.path()}, {"message", ""}, {"amend", false}}));
  ASSERT_FALSE(empty.ok);
  // The record carries the kind and the full text, so the parse prefix appears before the message.
  EXPECT_EQ(empty.value.dump(), R"({"kind":"parse","message":"Could not parse git output: Commit message is empty."})");

  Reply pushed = call_command(CommandArgs("head_is_pushed", Json{{"repoPath", repo.path()}}));
  ASSERT_TRUE(pushed.ok);
  EXPECT_EQ(pushed.value, Json(false));
}

}  // namespace
}  // namespace bw
