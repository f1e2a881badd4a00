// The lock of a repository's changing runs: one key for every spelling of
// one repository, waiters served in order, a thread's own work never waiting
// for itself, and the runner's changing runs taking it while reads do not.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/git/fs.hpp"
#include "core/git/log_cache.hpp"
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
  EXPECT_FALSE(key.empty());
  for (const std::string& spelling :
       {repo / "src", repo / "src/deep", repo.path() + "/src/../src/", place / "link-to-repo",
        place / "link-to-src/deep", place / "linked", place / "linked/src/new", repo / ".git/refs", repo / ".git"})
    EXPECT_EQ(repo_lock_key(spelling), key) << spelling;

  TempRepo other;
  EXPECT_NE(repo_lock_key(other.path()), key);
  // Outside any repository a folder is its own key; a missing one too.
  EXPECT_EQ(repo_lock_key(place.path()), repo_lock_key(place.path() + "/."));
  EXPECT_NE(repo_lock_key(place.path()), key);
  EXPECT_EQ(repo_lock_key(place / "missing/x"), repo_lock_key(place / "missing/x"));
  EXPECT_NE(repo_lock_key(place / "missing/x"), repo_lock_key(place / "missing/y"));
}

// The key names the repository git itself runs in from a folder, whatever
// the folder's ".git" is, and the other readers of ".git" (the repository
// check of the file commands, the log cache) take the same ".git" for one.
// Each row asks git where it runs and what it lists.
TEST(RepoLockKey, IsTheRepositoryGitRunsInAsEveryReaderOfGitFindsIt) {
  TempRepo other;
  other.commit_file("o.txt", "o\n", "other");
  const std::string other_git = fs::canonical(other / ".git").string();
  struct Row {
    const char* what;
    std::function<void(const TempRepo& outer, const std::string& x)> make;
    bool in_work_tree = true;
  } rows[] = {
      {"a plain folder", [](auto&, auto& x) { fs::create_directories(x); }},
      {"an empty .git folder", [](auto&, auto& x) { fs::create_directories(x + "/.git"); }},
      {"a .git folder whose HEAD names no ref",
       [](auto&, auto& x) {
         test::write_file(x + "/.git/HEAD", "ref: heads/x\n");
         fs::create_directories(x + "/.git/objects");
         fs::create_directories(x + "/.git/refs");
       }},
      {"a repository of its own",
       [](auto& outer, auto& x) {
         outer.git({"init", "-q", x});
       }},
      {"a bare repository",
       [](auto& outer, auto& x) {
         outer.git({"init", "-q", "--bare", x});
       }},
      {"a .git file naming a repository",
       [&](auto&, auto& x) { test::write_file(x + "/.git", "gitdir: " + other_git + "\n"); }},
      {"a .git file naming one relatively",
       [](auto& outer, auto& x) {
         outer.git({"init", "-q", x + "/../store"});
         test::write_file(x + "/.git", "gitdir: ../store/.git\n");
       }},
      {"a .git file naming nothing", [](auto&, auto& x) { test::write_file(x + "/.git", "gitdir: /nowhere\n"); }},
      {"a .git file of another form", [](auto&, auto& x) { test::write_file(x + "/.git", "not a pointer\n"); }},
      {"a linked worktree of another repository",
       [&](auto&, auto& x) {
         other.git({"worktree", "add", "-q", "-b", "side", x});
       }},
      {"a folder inside .git", [](auto& outer, auto&) { fs::create_directories(outer / ".git/refs/x"); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempRepo outer;
    outer.commit_file("a.txt", "a\n", "first");
    const std::string x = row.in_work_tree ? outer / "x" : outer / ".git/refs/x";
    row.make(outer, x);
    if (row.in_work_tree) test::write_file(x + "/f.txt", "f\n");
    // Where git runs from the folder: the common git folder it names. Where
    // git refuses to run at all, nothing changes there, and the key is the
    // outer repository's.
    auto common = outer.git_raw({"-C", x, "rev-parse", "--path-format=absolute", "--git-common-dir"});
    if (common.code == 0) {
      std::string common_dir = common.stdout_text.substr(0, common.stdout_text.find('\n'));
      EXPECT_EQ(repo_lock_key(x) == repo_lock_key(outer.path()), fs::equivalent(common_dir, outer / ".git"));
      EXPECT_EQ(repo_lock_key(x), repo_lock_key(common_dir));
    } else {
      EXPECT_EQ(repo_lock_key(x), repo_lock_key(outer.path())) << common.stderr_text;
    }
    if (!row.in_work_tree) continue;
    // A repository of its own is what git lists as one entry, "x/".
    const std::string listed = outer.git({"status", "--porcelain", "--untracked-files=all", "--", "x"});
    UniqueFd folder(::open(x.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(holds_repository(folder.get()), listed == "?? x/\n") << listed;
    // The log cache reads a repository's state only from its top.
    auto top = outer.git_raw({"-C", x, "rev-parse", "--show-toplevel"});
    const bool x_is_top = top.code == 0 && fs::equivalent(top.stdout_text.substr(0, top.stdout_text.find('\n')), x);
    EXPECT_EQ(read_log_state(fs::canonical(x).string()).has_value(), x_is_top);
  }
}

// Through a bind mount one repository has a second path that no link
// resolves to: it is still one key. Needs a mount namespace of its own.
TEST(RepoLockKey, ABindMountedPathIsTheSameRepository) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  TempDir place;
  const std::string mounted = place / "mounted";
  fs::create_directories(mounted);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    auto say = [&](const std::string& text) {
      (void)!::write(pipe_fds[1], text.data(), text.size());
      ::_exit(0);
    };
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("skip: no user and mount namespace here");
    auto write_to = [](const char* path, const std::string& text) {
      UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
      return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    if (!write_to("/proc/self/setgroups", "deny") ||
        !write_to("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_to("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      say("skip: no identity map in the namespace");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(repo.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
      say("skip: no bind mount in the namespace");
    if (!fs::exists(mounted + "/a.txt")) say("skip: the bind mount shows nothing");
    const std::string key = repo_lock_key(repo.path());
    say(repo_lock_key(mounted) == key && repo_lock_key(mounted + "/.git") == key ? "same" : "apart");
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "same");
}

// A clone or an init names a folder that is not a repository yet: its lock
// is that folder's, never the repository around it.
TEST(RepoLockKey, ARepositoryBeingMadeIsKeyedByItsOwnFolder) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  TempDir place;
  fs::create_directory_symlink(repo.path(), place / "link");
  fs::create_directories(repo / "empty");
  const std::string outer = repo_lock_key(repo.path());
  struct Row {
    std::string folder;
    bool is_outer;
  } rows[] = {
      {repo / "new-clone", false}, {repo / "deeper/new-clone", false},
      {repo / "empty", false},     {repo.path(), true},  // an init run again in the repository itself
      {repo.path() + "/", true},
  };
  for (const auto& row : rows) EXPECT_EQ(new_repository_lock_key(row.folder) == outer, row.is_outer) << row.folder;
  // One new folder is one key, however it is spelled.
  EXPECT_EQ(new_repository_lock_key(place / "link/new-clone"), new_repository_lock_key(repo / "new-clone"));
  EXPECT_EQ(new_repository_lock_key(place / "link/empty/"), new_repository_lock_key(repo / "empty"));
  EXPECT_NE(new_repository_lock_key(repo / "new-clone"), new_repository_lock_key(repo / "other-clone"));
  // Once made, the repository's own commands share the init's key.
  repo.git({"init", "-q", repo / "empty"});
  EXPECT_EQ(new_repository_lock_key(repo / "empty"), repo_lock_key(repo / "empty"));
}

TEST(RepoLockKey, TheRemoteLaneIsApartFromTheWorkTreeLock) {
  TempRepo repo;
  TempDir place;
  fs::create_directory_symlink(repo.path(), place / "link");
  EXPECT_NE(remote_lock_key(repo.path()), repo_lock_key(repo.path()));
  EXPECT_EQ(remote_lock_key(place / "link"), remote_lock_key(repo.path()));
  TempRepo other;
  EXPECT_NE(remote_lock_key(other.path()), remote_lock_key(repo.path()));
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

// A command that declared its lock (a fetch on its remote lane) runs its
// changing git runs under that alone: they never wait for the work-tree lock.
TEST(RepoLock, ADeclaredLockCoversTheCommandsChangingRuns) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  RepoHold local = hold_repo(repo_lock_key(repo.path()));  // a commit holds it
  auto tagged = std::async(std::launch::async, [&] {
    RepoWork work(hold_repo(remote_lock_key(repo.path())), true);
    return run_git(repo.path(), {"tag", "v1"}, GitAccess::change).has_value();
  });
  const bool at_once = tagged.wait_for(60s) == std::future_status::ready;
  EXPECT_EQ(repo_lock_waiters(repo_lock_key(repo.path())), 0u);
  local.release();
  EXPECT_TRUE(at_once) << "the run waited for the work-tree lock";
  EXPECT_TRUE(tagged.get());
  // Undeclared work waits for it, as before.
  local = hold_repo(repo_lock_key(repo.path()));
  auto waits = std::async(std::launch::async, [&] {
    RepoWork work;
    return run_git(repo.path(), {"tag", "v2"}, GitAccess::change).has_value();
  });
  ASSERT_TRUE(await_waiters(repo_lock_key(repo.path()), 1));
  local.release();
  EXPECT_TRUE(waits.get());
}

}  // namespace
}  // namespace bw
