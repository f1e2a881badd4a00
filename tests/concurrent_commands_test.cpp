// Commands of one repository sent at once, through the dispatcher and the
// program's own command table, as two windows send them: the changing ones
// never interleave and start in the order sent, reads answer while a
// changing one runs, and nothing local waits for a fetch or a push.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/dispatch.hpp"
#include "core/git/repo_lock.hpp"
#include "tests/support/bare_remote.hpp"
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

// Flag files that hold a git run where it stands: a script, once its hold
// flag exists, says it started and waits for the release (at most 30 s), then
// goes on as `then` says. No time is measured.
struct Stall {
  TempDir flags;
  std::string started() const { return flags / "started"; }
  void hold(const std::string& which) const { test::write_file(flags / ("hold-" + which), ""); }
  void release() const { test::write_file(flags / "release", ""); }
  bool await_started() const { return await_file(started()); }

  std::string script(const std::string& which, const std::string& then) const {
    const std::string path = flags / ("stall-" + which);
    test::write_file(path,
                     "#!/bin/sh\n"
                     "if [ -e '" +
                         flags / ("hold-" + which) +
                         "' ]; then\n"
                         "  touch '" +
                         started() +
                         "'\n"
                         "  i=0; while [ ! -e '" +
                         flags / "release" +
                         "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                         "fi\n" +
                         then + "\n");
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }
};

// A repository whose remote can be held while git talks to it (the fetch's
// upload-pack, the push's receive-pack) and whose commit can be held in its
// pre-commit hook: a commit ahead of the remote, a change to a tracked file,
// an untracked file and a staged one.
struct HeldRepo {
  TempRepo repo;
  test::BareRemote remote;
  Stall stall;

  HeldRepo() {
    repo.commit_file("tracked.txt", "base\n", "base");
    remote.connect(repo);
    repo.git({"config", "remote.origin.uploadpack", stall.script("upload", "exec git upload-pack \"$@\"")});
    repo.git({"config", "remote.origin.receivepack", stall.script("receive", "exec git receive-pack \"$@\"")});
    install_hook(repo, "pre-commit", "exec '" + stall.script("hook", "exit 0") + "'\n");
    repo.commit_file("ahead.txt", "ahead\n", "ahead of the remote");
    repo.write("tracked.txt", "changed\n");
    repo.write("new.txt", "new\n");
    repo.write("ready.txt", "ready\n");
    repo.git({"add", "ready.txt"});
  }
};

enum class Outcome { at_once, waits_for_work_tree, waits_for_remote };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  return out << (outcome == Outcome::at_once               ? "answers at once"
                 : outcome == Outcome::waits_for_work_tree ? "waits for the work-tree lock"
                                                           : "waits for the remote lane");
}

// What each command is sent with, and what shows that it did its work.
struct Sent {
  Json body;
  std::function<void(const TempRepo&)> done = [](const TempRepo&) {};
};

Sent sent_command(const std::string& name, const TempRepo& repo) {
  const Json at{{"repoPath", repo.path()}};
  auto with = [&](Json more) {
    Json body = at;
    body.update(more);
    return body;
  };
  if (name == "stage_path")
    return {with({{"path", "new.txt"}, {"force", false}}), [](const TempRepo& r) {
              EXPECT_NE(r.git({"diff", "--cached", "--name-only"}).find("new.txt"), std::string::npos);
            }};
  if (name == "commit")
    return {with({{"message", "sent"}, {"amend", false}}), [](const TempRepo& r) {
              EXPECT_EQ(r.git({"log", "-1", "--format=%s"}), "sent\n");
            }};
  if (name == "discard_path")
    return {with({{"path", "tracked.txt"}, {"untracked", false}}),
            [](const TempRepo& r) { EXPECT_EQ(test::read_file(r / "tracked.txt"), "base\n"); }};
  if (name == "write_file")
    return {with({{"path", "saved.txt"}, {"content", "saved"}}),
            [](const TempRepo& r) { EXPECT_EQ(test::read_file(r / "saved.txt"), "saved"); }};
  if (name == "create_file")
    return {with({{"path", "made.txt"}}), [](const TempRepo& r) { EXPECT_TRUE(fs::is_regular_file(r / "made.txt")); }};
  if (name == "create_dir")
    return {with({{"path", "made"}}), [](const TempRepo& r) { EXPECT_TRUE(fs::is_directory(r / "made")); }};
  if (name == "get_log") return {with({{"limit", 5}, {"allBranches", false}})};
  if (name == "push") return {with({{"setUpstream", false}})};
  if (name == "pull") return {with({{"mode", "ff"}, {"autostash", false}})};
  if (name == "commit_running") return {with({{"message", "running"}, {"amend", false}})};
  return {at};  // get_status, fetch
}

// For each command held while it talks to the remote or runs its hook, and
// each command sent meanwhile: whether the one sent answers while the first
// is still held, or waits in the lock it shares with it. A fetch or a push
// holds nothing local; a commit or a pull holds every command that writes
// the work tree or the index, the save included, and no read.
TEST(ConcurrentCommands, WhatACommandWaitsForBesideAStalledRemoteOrASlowCommit) {
  struct Row {
    const char* running;
    const char* held;  // which script holds it
    const char* sent;
    Outcome outcome;
  } rows[] = {
      {"fetch", "upload", "stage_path", Outcome::at_once},
      {"fetch", "upload", "commit", Outcome::at_once},
      {"fetch", "upload", "discard_path", Outcome::at_once},
      {"fetch", "upload", "write_file", Outcome::at_once},
      {"fetch", "upload", "create_file", Outcome::at_once},
      {"fetch", "upload", "get_status", Outcome::at_once},
      {"fetch", "upload", "fetch", Outcome::waits_for_remote},
      {"fetch", "upload", "push", Outcome::waits_for_remote},
      {"push", "receive", "stage_path", Outcome::at_once},
      {"push", "receive", "commit", Outcome::at_once},
      {"push", "receive", "discard_path", Outcome::at_once},
      {"push", "receive", "write_file", Outcome::at_once},
      {"push", "receive", "fetch", Outcome::waits_for_remote},
      {"commit", "hook", "stage_path", Outcome::waits_for_work_tree},
      {"commit", "hook", "discard_path", Outcome::waits_for_work_tree},
      {"commit", "hook", "write_file", Outcome::waits_for_work_tree},
      {"commit", "hook", "create_dir", Outcome::waits_for_work_tree},
      {"commit", "hook", "get_status", Outcome::at_once},
      {"commit", "hook", "get_log", Outcome::at_once},
      {"commit", "hook", "fetch", Outcome::at_once},
      {"commit", "hook", "push", Outcome::at_once},
      {"pull", "upload", "stage_path", Outcome::waits_for_work_tree},
      {"pull", "upload", "write_file", Outcome::waits_for_work_tree},
      {"pull", "upload", "get_status", Outcome::at_once},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.running) + " running, " + row.sent +
                 " sent: " + (std::ostringstream() << row.outcome).str());
    HeldRepo held;
    const TempRepo& repo = held.repo;
    Calls calls(4);
    held.stall.hold(row.held);
    const std::string running_name = row.running;
    auto running =
        calls.send(running_name, sent_command(running_name == "commit" ? "commit_running" : running_name, repo).body);
    ASSERT_TRUE(held.stall.await_started());
    Sent sent = sent_command(row.sent, repo);
    auto answer = calls.send(row.sent, sent.body);
    if (row.outcome == Outcome::at_once) {
      EncodedReply reply = Calls::await(answer);
      EXPECT_TRUE(reply.ok) << reply.json;
      EXPECT_FALSE(Calls::answered(running)) << "the first command was let go before the answer";
      sent.done(repo);
      held.stall.release();
      EXPECT_TRUE(Calls::await(running).ok);
      continue;
    }
    const std::string key =
        row.outcome == Outcome::waits_for_remote ? remote_lock_key(repo.path()) : repo_lock_key(repo.path());
    ASSERT_TRUE(await_waiters(key, 1));
    EXPECT_FALSE(Calls::answered(answer));
    held.stall.release();
    EXPECT_TRUE(Calls::await(running).ok);
    EncodedReply reply = Calls::await(answer);
    EXPECT_TRUE(reply.ok) << reply.json;
    sent.done(repo);
  }
}

// A missing or mistyped argument is answered before the command would wait
// for its lock, as before any other work.
TEST(ConcurrentCommands, ArgumentsAreRefusedBeforeTheLockIsWaitedFor) {
  HeldRepo held;
  const TempRepo& repo = held.repo;
  Calls calls(4);
  held.stall.hold("hook");
  auto running = calls.send("commit", sent_command("commit_running", repo).body);
  ASSERT_TRUE(held.stall.await_started());
  struct Row {
    const char* command;
    Json body;
    const char* refusal;
  } rows[] = {
      {"stage_path",
       {{"repoPath", repo.path()}, {"force", false}},
       "invalid args `path` for command `stage_path`: command stage_path missing required key path"},
      {"commit",
       {{"repoPath", repo.path()}, {"message", "m"}, {"amend", "yes"}},
       "invalid args `amend` for command `commit`: invalid type: string \"yes\", expected a boolean"},
      {"write_file",
       {{"repoPath", repo.path()}, {"path", "a.txt"}, {"content", 5}},
       "invalid args `content` for command `write_file`: invalid type: integer `5`, expected a string"},
      {"push",
       {{"repoPath", repo.path()}, {"setUpstream", false}, {"remote", 1}},
       "invalid args `remote` for command `push`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& row : rows) {
    EncodedReply reply = Calls::await(calls.send(row.command, row.body));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, Json(row.refusal).dump()) << row.command;
  }
  EXPECT_FALSE(Calls::answered(running));
  EXPECT_EQ(repo_lock_waiters(repo_lock_key(repo.path())), 0u);
  held.stall.release();
  EXPECT_TRUE(Calls::await(running).ok);
}

// Changing commands of one repository sent back to back start in the order
// sent: each amend's message is the next in the branch's reflog.
TEST(ConcurrentCommands, ChangingCommandsOfOneRepositoryStartInTheOrderSent) {
  TempRepo repo;
  repo.commit_file("base.txt", "base", "base");
  Calls calls(16);
  // Held first, so every amend is queued before any starts.
  RepoHold gate = hold_repo(repo_lock_key(repo.path()));
  std::vector<std::shared_future<EncodedReply>> answers;
  std::string sent;
  for (int i = 0; i < 60; ++i) {
    const std::string message = "amend " + std::to_string(i);
    answers.push_back(calls.send("commit", {{"repoPath", repo.path()}, {"message", message}, {"amend", true}}));
    sent = "commit (amend): " + message + "\n" + sent;
  }
  ASSERT_TRUE(await_waiters(repo_lock_key(repo.path()), 60));
  gate.release();
  for (const auto& answer : answers) EXPECT_TRUE(Calls::await(answer).ok);
  EXPECT_EQ(repo.git({"reflog", "-60", "--format=%gs", "main"}), sent);
}

// An editor save that arrives while a stash runs lands whole: it waits for
// the stash, then is on disk. (Unlocked, it landed between the stash's
// reading of the file and its reset, and was neither on disk nor stashed.)
TEST(ConcurrentCommands, ASaveDuringAStashLandsWhole) {
  TempRepo repo;
  Stall stall;
  repo.commit_file("notes.txt", "base\n", "base");
  // The stash reads the file, then hands it to this filter, which holds it.
  repo.git({"config", "filter.hold.clean", stall.script("filter", "exec cat")});
  test::write_file(repo / ".git/info/attributes", "notes.txt filter=hold\n");
  repo.write("notes.txt", "edited before the stash\n");
  Calls calls(4);
  stall.hold("filter");
  auto stash = calls.send("stash_push", {{"repoPath", repo.path()}, {"message", "work"}});
  ASSERT_TRUE(stall.await_started());
  auto save = calls.send("write_file", {{"repoPath", repo.path()}, {"path", "notes.txt"}, {"content", "saved text\n"}});
  // Waiting behind the stash, or (without the lock) already written.
  for (int i = 0; i < 3000 && !Calls::answered(save) && repo_lock_waiters(repo_lock_key(repo.path())) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  stall.release();
  EXPECT_TRUE(Calls::await(stash).ok);
  EXPECT_TRUE(Calls::await(save).ok);
  const std::string on_disk = test::read_file(repo / "notes.txt");
  const std::string stashed = repo.git({"show", "stash@{0}:notes.txt"});
  EXPECT_TRUE(on_disk == "saved text\n" || stashed == "saved text\n")
      << "on disk: " << on_disk << "stashed: " << stashed;
  EXPECT_EQ(stashed, "edited before the stash\n");
}

// A clone or an init into a folder inside an open repository's work tree
// makes a repository of its own: it does not wait for the open one's work.
TEST(ConcurrentCommands, MakingARepositoryInsideAnOpenOneDoesNotWaitForIt) {
  HeldRepo held;
  const TempRepo& repo = held.repo;
  Calls calls(4);
  held.stall.hold("hook");
  auto running = calls.send("commit", sent_command("commit_running", repo).body);
  ASSERT_TRUE(held.stall.await_started());
  fs::create_directories(repo / "inner/made");
  auto cloned = Calls::await(calls.send("clone_repo", {{"url", held.remote.path()}, {"destParent", repo / "inner"}}));
  EXPECT_TRUE(cloned.ok) << cloned.json;
  auto made = Calls::await(calls.send("init_repo", {{"path", repo / "inner/made"}}));
  EXPECT_TRUE(made.ok) << made.json;
  EXPECT_TRUE(fs::exists(repo / "inner/made/.git/HEAD"));
  EXPECT_FALSE(Calls::answered(running));
  held.stall.release();
  EXPECT_TRUE(Calls::await(running).ok);
}

}  // namespace
}  // namespace bw
