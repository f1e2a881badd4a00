// The lock of a repository's changing runs: one key for every spelling of
// one repository, waiters served in order, a thread's own work never waiting
// for itself, and the runner's changing runs taking it while reads do not.
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/git/repo_lock.hpp"
#include "core/git/runner.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::TempRepo;

// Waits (bounded) until `key` has `count` waiters; no timing is asserted.
bool await_waiters(const std::string& key, std::size_t count) {
  for (int i = 0; i < 3000; ++i) {
    if (repo_lock_waiters(key) == count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RepoLockKey, EverySpellingOfOneRepositoryIsOneKey) {
  TempDir place;
  TempRepo repo;
  repo.commit_file("src/deep/a.txt", "a", "first");
  repo.git({"worktree", "add", "-q", "-b", "side", place / "linked"});
  fs::create_directory_symlink(repo.path(), place / "link-to-repo");
  fs::create_directory_symlink(repo / "src", place / "link-to-src");
  fs::create_directories(place / "linked/src/new");

  const std::string key = repo_lock_key(repo.path());
  EXPECT_EQ(key, fs::canonical(repo / ".git").string());
  for (const std::string& spelling :
       {repo / "src", repo / "src/deep", repo.path() + "/src/../src/", place / "link-to-repo",
        place / "link-to-src/deep", place / "linked", place / "linked/src/new", repo / ".git/refs"})
    EXPECT_EQ(repo_lock_key(spelling), key) << spelling;

  TempRepo other;
  EXPECT_NE(repo_lock_key(other.path()), key);
  // Outside any repository a folder is its own key; a missing one its text.
  EXPECT_EQ(repo_lock_key(place.path()), fs::canonical(place.path()).string());
  EXPECT_EQ(repo_lock_key(place / "missing/x"), place / "missing/x");
}

TEST(RepoLockKey, AGitFileThatNamesNothingUsableIsPassedOver) {
  TempRepo outer;
  // A ".git" file with no "gitdir: " line, and one naming a missing folder:
  // neither is a repository, so the one around them holds the key.
  test::write_file(outer / "broken/.git", "not a pointer\n");
  test::write_file(outer / "gone/.git", "gitdir: /nonexistent/brimwater/.git\n");
  for (const char* inner : {"broken", "gone"}) EXPECT_EQ(repo_lock_key(outer / inner), repo_lock_key(outer.path()));
}

TEST(RepoLock, WaitersGetTheLockInTheOrderTheyAsked) {
  const std::string key = "/brimwater-test/order";
  auto first = hold_or_queue(key, [](RepoHold) { FAIL() << "a free lock is handed over at once"; });
  ASSERT_TRUE(first && *first);
  std::vector<int> served;
  RepoHold holds[4];
  for (int i = 1; i <= 3; ++i)
    EXPECT_FALSE(hold_or_queue(key, [&, i](RepoHold hold) {
      served.push_back(i);
      holds[i] = std::move(hold);
    }));
  EXPECT_EQ(repo_lock_waiters(key), 3u);
  first->release();
  EXPECT_EQ(served, std::vector<int>{1});
  holds[1].release();
  holds[1].release();  // letting go twice changes nothing
  EXPECT_EQ(served, (std::vector<int>{1, 2}));
  holds[2] = RepoHold();  // as does a hold replaced
  EXPECT_EQ(served, (std::vector<int>{1, 2, 3}));
  holds[3].release();
  auto again = hold_or_queue(key, [](RepoHold) { FAIL() << "the lock is free again"; });
  EXPECT_TRUE(again && *again);
}

TEST(RepoLock, AThreadsWorkKeepsTheLockItsFirstChangingRunTookUntilItEnds) {
  TempRepo repo;
  repo.write("sub/a.txt", "a");
  const std::string key = repo_lock_key(repo.path());
  {
    RepoWork work;
    EXPECT_FALSE(hold_for_change(repo / "sub")) << "the work keeps it, not the run";
    // Nested work on the same thread, in any spelling, never waits for itself.
    {
      RepoWork nested;
      EXPECT_FALSE(hold_for_change(repo.path()));
    }
    EXPECT_FALSE(hold_or_queue(key, [](RepoHold) {})) << "still held after the nested work";
    // (the queued waiter above gets the lock when the work ends, and lets go at once)
  }
  EXPECT_EQ(repo_lock_waiters(key), 0u);
  // Outside any work the run holds it itself.
  RepoHold run = hold_for_change(repo.path());
  EXPECT_TRUE(run);
  EXPECT_EQ(run.key(), key);
}

TEST(RepoLock, AChangingRunWaitsForTheLockAndAReadDoesNot) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  const std::string key = repo_lock_key(repo.path());
  RepoHold held = hold_repo(key);
  auto tag = std::async(std::launch::async, [&] { return run_git(repo.path(), {"tag", "v1"}, GitAccess::change); });
  ASSERT_TRUE(await_waiters(key, 1));
  // While the tag waits: nothing is tagged, and a read answers.
  auto tags = run_git(repo.path(), {"tag", "--list"}, GitAccess::read);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->stdout_text, "");
  held.release();
  EXPECT_TRUE(tag.get());
  EXPECT_EQ(repo.git({"tag", "--list"}), "v1\n");
}

}  // namespace
}  // namespace bw
