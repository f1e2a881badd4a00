// Commands of one repository sent at once, through the dispatcher and the
// program's own command table, as two windows send them: the changing ones
// never interleave, and reads answer while a changing one runs.
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/dispatch.hpp"
#include "core/git/repo_lock.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::TempRepo;

void install_hook(const TempRepo& repo, const std::string& name, const std::string& script) {
  const std::string path = repo / (".git/hooks/" + name);
  test::write_file(path, "#!/bin/sh\n" + script);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// Bounded waits: a fault shows as a failure, never as a hung test.
bool await_file(const std::string& path) {
  for (int i = 0; i < 3000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return fs::exists(path);
}

bool await_waiters(const std::string& key, std::size_t count) {
  for (int i = 0; i < 3000 && repo_lock_waiters(key) != count; ++i) std::this_thread::sleep_for(10ms);
  return repo_lock_waiters(key) == count;
}

struct Calls {
  explicit Calls(std::size_t workers) : pool(workers) {}

  std::shared_future<EncodedReply> send(std::string_view name, Json body) {
    auto promise = std::make_shared<std::promise<EncodedReply>>();
    std::shared_future<EncodedReply> answer = promise->get_future().share();
    EXPECT_TRUE(dispatcher.dispatch_command(name, std::move(body),
                                            [promise](EncodedReply r) { promise->set_value(std::move(r)); }));
    return answer;
  }

  static bool answered(const std::shared_future<EncodedReply>& answer) {
    return answer.wait_for(0s) == std::future_status::ready;
  }

  static EncodedReply await(const std::shared_future<EncodedReply>& answer) {
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
    return answer.get();
  }

  TaskPool pool;
  Dispatcher dispatcher{pool, ShellOperations{}};
};

TEST(ConcurrentCommands, TwoCommitsAtOnceEachKeepTheirOwnMessage) {
  TempRepo repo;
  TempDir elsewhere;
  repo.commit_file("base.txt", "base", "base");
  // The second window knows the repository by another path.
  const std::string other_spelling = elsewhere / "same-repo";
  fs::create_directory_symlink(repo.path(), other_spelling);
  // Git writes each message to the shared COMMIT_EDITMSG and reads it back
  // after this hook: a slow hook keeps two unserialised commits inside that
  // window together.
  install_hook(repo, "commit-msg", "sleep 0.2\n");
  Calls calls(8);

  std::multiset<std::string> committed;
  for (int round = 0; round < 10; ++round) {
    repo.write("round.txt", std::to_string(round));
    repo.git({"add", "round.txt"});
    const std::string a = "A-" + std::to_string(round), b = "B-" + std::to_string(round);
    auto from_a = calls.send("commit", {{"repoPath", repo.path()}, {"message", a}, {"amend", false}});
    auto from_b = calls.send("commit", {{"repoPath", other_spelling}, {"message", b}, {"amend", false}});
    int successes = 0;
    for (const auto& [message, answer] : {std::pair{a, from_a}, std::pair{b, from_b}}) {
      EncodedReply reply = Calls::await(answer);
      if (!reply.ok) continue;
      ++successes;
      const std::string summary = Json::parse(reply.json)["summary"];
      EXPECT_NE(summary.find("] " + message + "\n"), std::string::npos) << "round " << round << ": " << summary;
      committed.insert(message);
    }
    // The one that came second finds nothing left to commit.
    EXPECT_EQ(successes, 1) << "round " << round;
  }
  std::multiset<std::string> history;
  std::string log = repo.git({"log", "--format=%s", "HEAD~10..HEAD"});
  for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    history.insert(log.substr(at, end - at));
  EXPECT_EQ(history, committed);
}

TEST(ConcurrentCommands, ReadsAnswerWhileAChangingCommandHoldsTheLock) {
  TempRepo repo;
  repo.commit_file("base.txt", "base", "base");
  const std::string started = repo / ".git/hook-started", release = repo / ".git/hook-release";
  // Holds the commit inside git until the test lets it go (at most 30 s).
  install_hook(repo, "pre-commit",
               "touch .git/hook-started\n"
               "i=0; while [ ! -e .git/hook-release ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n");
  repo.write("first.txt", "1");
  repo.git({"add", "first.txt"});
  for (const char* name : {"x.txt", "y.txt", "z.txt"}) repo.write(name, name);

  // Two workers: one is held by the commit, so every changing command behind
  // it must wait off the workers for the read to get the other.
  Calls calls(2);
  auto commit = calls.send("commit", {{"repoPath", repo.path()}, {"message", "first"}, {"amend", false}});
  ASSERT_TRUE(await_file(started));
  std::vector<std::shared_future<EncodedReply>> stages;
  for (const char* name : {"x.txt", "y.txt", "z.txt"})
    stages.push_back(calls.send("stage_path", {{"repoPath", repo.path()}, {"path", name}, {"force", false}}));
  ASSERT_TRUE(await_waiters(repo_lock_key(repo.path()), 3));

  auto status = Calls::await(calls.send("get_status", {{"repoPath", repo.path()}}));
  EXPECT_TRUE(status.ok) << status.json;
  EXPECT_FALSE(Calls::answered(commit)) << "the read answered before the commit";
  for (const auto& stage : stages) EXPECT_FALSE(Calls::answered(stage));

  test::write_file(release, "");
  EXPECT_TRUE(Calls::await(commit).ok);
  for (const auto& stage : stages) EXPECT_TRUE(Calls::await(stage).ok);
  // Staging waited for the commit: the commit holds only what was staged
  // before it, the three files are staged after it.
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "first.txt\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "x.txt\ny.txt\nz.txt\n");
}

}  // namespace
}  // namespace bw
