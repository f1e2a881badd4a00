/*
 * Runs the fetch, pull, push and branch update functions against real temporary repositories and
 * bare remotes, then asks git itself which refs, settings and files changed. Remotes builds the
 * usual start, a work tree with two remotes, while the pull tests build a new pair for each case
 * because each needs its own history. Refusals are checked twice: by the kind of the error, and by
 * the refs that must not have moved. The git time limits are shared by the whole process, so the
 * test that shortens them puts them back. The last test enters through call_command to cover
 * argument reading and the shape of the replies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/git/guard.hpp"
#include "core/git/log.hpp"
#include "core/git/remotes.hpp"
#include "core/git/runner.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

using test::BareRemote;
using test::TempRepo;

// Only the end is trimmed, which is enough to drop the newline git prints after an id or a config
// value.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Gives the full object id without its newline, so it compares directly with remote_tip().
std::string rev(const TempRepo& repo, const std::string& spec) { return trimmed(repo.git({"rev-parse", spec})); }

// The tip of `ref` in a bare remote, or "" when it has none.
std::string remote_tip(const BareRemote& remote, const std::string& ref) {
  // With --verify and -q, a ref that does not exist gives a failing exit code and no message,
  // which becomes "". A run that could not be made gives "" as well.
  auto out = run_git_raw(remote.path(), {"rev-parse", "--verify", "-q", ref}, GitAccess::read);
  return out && out->code == 0 ? trimmed(out->stdout_text) : "";
}

// Uses git_raw because `git config --get` exits with an error code for a key that is not set; the
// result is then "".
std::string config(const TempRepo& repo, const std::string& key) {
  return trimmed(repo.git_raw({"config", "--get", key}).stdout_text);
}

// A work tree with "origin" (main pushed, upstream set) and a second bare
// remote "backup".
struct Remotes {
  TempRepo repo;
  BareRemote origin, backup;
  std::string base;
  Remotes() {
    // The first commit comes before connect() because there must be a main to push. Its id is kept
    // as the common starting point, and tests compare with it to show that a branch stayed put.
    base = repo.commit_file("a.txt", "1\n", "first");
    origin.connect(repo);
    // The backup is only registered, with nothing pushed to it, so a branch found there later was
    // put there by the test.
    repo.git({"remote", "add", "backup", backup.path()});
  }
  // Every ref with its tip, and every branch's upstream.
  std::string origin_refs() const { return run_git_raw(origin.path(), {"for-each-ref"}, GitAccess::read)->stdout_text; }
  std::string local_refs() const { return repo.git({"for-each-ref", "--format=%(refname) %(objectname) %(upstream)"}); }
};

TEST(OutputText, StdoutElseStderrTrimmed) {
  EXPECT_EQ(output_text("", ""), "");
  // Blank stdout counts as empty, so stderr is used. The outer blanks go, but the indent of the
  // second line stays.
  EXPECT_EQ(output_text(" \n", "\n  To origin\n   abc..def  main -> main\n"), "To origin\n   abc..def  main -> main");
  EXPECT_EQ(output_text("Already up to date.\n", "noise"), "Already up to date.");
  EXPECT_EQ(pull_mode_flag("ff-only"), "--ff-only");
  EXPECT_EQ(pull_mode_flag("rebase"), "--rebase");
  // The match is exact: a different case or an unknown word does not fail but falls back to a
  // merge.
  for (auto other : {"ff", "FF-ONLY", "Rebase", "", "merge"}) EXPECT_EQ(pull_mode_flag(other), "--no-rebase") << other;
  // Git reads a plus as "force" only at the very start of a refspec. Written out in full, the
  // refspec starts with "refs/", so the plus stays part of the name.
  EXPECT_EQ(*branch_refspec("+main"), "refs/heads/+main:refs/heads/+main");
}

TEST(Fetch, PrunesABranchDeletedOnTheRemote) {
  Remotes f;
  // Creates a second branch on the remote from the local main, to be deleted there later.
  f.repo.git({"push", "-q", "origin", "main:gone"});
  f.repo.git({"fetch", "-q"});
  // The tracking ref has to exist first, or its absence after the fetch would prove nothing.
  ASSERT_EQ(f.repo.git_raw({"rev-parse", "--verify", "-q", "refs/remotes/origin/gone"}).code, 0);
  // Moves the remote's main as well, so that one fetch has to do both jobs: drop the stale ref and
  // advance origin/main.
  f.origin.push_commit_elsewhere("b.txt", "new\n");
  run_git_checked(f.origin.path(), {"branch", "-D", "gone"}, GitAccess::change);

  auto out = fetch_with_prune(f.repo.path());
  ASSERT_TRUE(out) << git_error_message(out.error());
  EXPECT_NE(out->find("[deleted]"), std::string::npos) << *out;
  EXPECT_EQ(f.repo.git_raw({"rev-parse", "--verify", "-q", "refs/remotes/origin/gone"}).code, 1);
  EXPECT_EQ(rev(f.repo, "origin/main"), remote_tip(f.origin, "refs/heads/main"));
  EXPECT_EQ(rev(f.repo, "main"), f.base);  // fetch moves no local branch
}

TEST(Fetch, AHangingRemoteEndsAtTheLimitWithItsProcessTree) {
  Remotes f;
  test::TempDir scratch;
  // In the command configured below, exec lets sleep take over the shell's pid, so the number in
  // this file belongs to the process that hangs. The closing # turns the repository path that git
  // appends into a shell comment.
  const std::string pid_file = scratch / "pid";
  // The local transport starts upload-pack through the shell: this one
  // records its pid and never answers.
  f.repo.git({"config", "remote.origin.uploadpack", "echo $$ > '" + pid_file + "'; exec sleep 30 #"});
  // Both limits are cut to 1.5 seconds, far less than the 30 seconds the helper sleeps.
  set_git_time_limits(std::chrono::milliseconds(1500), std::chrono::milliseconds(1500));
  auto started = std::chrono::steady_clock::now();
  auto out = fetch_with_prune(f.repo.path());
  auto took = std::chrono::steady_clock::now() - started;
  // Restored before the first assertion, because a failed ASSERT leaves the test at once and later
  // tests would then run with the short limits.
  set_git_time_limits(kReadOnlyLimit, kChangingLimit);

  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), GitErrorKind::timeout);
  // Generous for a slow machine, yet well under the 30 second sleep, so passing means the run was
  // cut off and did not just end by itself.
  EXPECT_LT(took, std::chrono::seconds(10));
  const std::string pid = trimmed(test::read_file(pid_file));
  ASSERT_FALSE(pid.empty());
  // The helper went with the tree: no such process, or a zombie nobody
  // reaped yet (allow a moment for the kill to land).
  auto ended = [&] {
    std::string stat = test::read_file("/proc/" + pid + "/stat");
    // The process name stands in parentheses and may itself contain one, so the last one is
    // searched for. In "123 (sleep) Z 1" the state letter is two characters after it.
    auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
  };
  bool gone = false;
  // Polls up to 100 times at 20 ms, about two seconds at most, and stops as soon as the process is
  // gone.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ended();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "upload-pack helper " << pid << " still runs";
}

TEST(Pull, ModesAndAutostash) {
  // What the work tree holds before the pull: nothing new, a commit of another file, or an
  // uncommitted edit of the file that the remote changed too.
  enum class Local { none, commit, edit };
  struct Case {
    const char* mode;
    bool autostash;
    Local local;
    bool succeeds;
    // 1 means a straight line, from a fast-forward or a rebase; 2 means a merge commit. Rows that
    // fail hold 0, which is not read.
    int head_parents;  // of the new HEAD when it succeeds
  } cases[] = {
      {"ff-only", false, Local::none, true, 1},   {"ff-only", false, Local::commit, false, 0},
      {"rebase", false, Local::commit, true, 1},  {"ff", false, Local::commit, true, 2},
      {"FF-ONLY", false, Local::commit, true, 2},  // not the exact text: merges
      {"ff-only", false, Local::edit, false, 0},   // edits in the way
      {"ff-only", true, Local::edit, true, 1},    {"rebase", true, Local::edit, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.autostash ? " autostash" : ""));
    TempRepo repo;
    BareRemote origin;
    repo.commit_file("b.txt", "1\n2\n3\n4\n5\n6\n", "first");
    origin.connect(repo);
    origin.push_commit_elsewhere("b.txt", "one\n2\n3\n4\n5\n6\n");
    // A separate file, so a rebase or merge has two histories to join but no conflict.
    if (c.local == Local::commit) repo.commit_file("c.txt", "mine\n", "local commit");
    if (c.local == Local::edit) repo.write("b.txt", "1\n2\n3\n4\n5\nsix\n");
    const std::string before = rev(repo, "HEAD");

    auto out = pull_current_branch(repo.path(), c.mode, c.autostash);
    ASSERT_EQ(out.has_value(), c.succeeds) << (out ? *out : git_error_message(out.error()));
    if (!c.succeeds) {
      // A refused pull must leave both the commit and the uncommitted edit exactly as they were.
      EXPECT_EQ(rev(repo, "HEAD"), before);
      if (c.local == Local::edit) {
        EXPECT_EQ(test::read_file(repo / "b.txt"), "1\n2\n3\n4\n5\nsix\n");
      }
      continue;
    }
    const std::string tip = remote_tip(origin, "refs/heads/main");
    // Holds for each successful mode: whether fast-forwarded, rebased or merged, HEAD must contain
    // the remote's tip.
    EXPECT_EQ(repo.git_raw({"merge-base", "--is-ancestor", tip, "HEAD"}).code, 0);
    // The line lists the commit and then its parents, so the count is the words less one: a merge
    // prints three ids and gives 2.
    EXPECT_EQ(split_words(trimmed(repo.git({"rev-list", "--parents", "-n", "1", "HEAD"}))).size() - 1,
              static_cast<std::size_t>(c.head_parents));
    if (c.local == Local::edit) {
      // Both changes are present: "one" from the remote and "six" from the stashed edit.
      EXPECT_EQ(test::read_file(repo / "b.txt"), "one\n2\n3\n4\n5\nsix\n");
    }
  }
}

// Here both sides change the only line of the file, so the stashed edit cannot go back on,
// whichever mode did the pull.
TEST(Pull, AnAutostashThatDoesNotApplyAgainIsAConflict) {
  for (const char* mode : {"ff-only", "rebase", "merge"}) {
    SCOPED_TRACE(mode);
    TempRepo repo;
    BareRemote origin;
    repo.commit_file("b.txt", "1\n", "first");
    origin.connect(repo);
    origin.push_commit_elsewhere("b.txt", "theirs\n");
    repo.write("b.txt", "mine\n");

    auto out = pull_current_branch(repo.path(), mode, true);
    ASSERT_FALSE(out) << *out;
    // An error does not mean that nothing happened: HEAD has already moved by then. A caller has
    // to refresh its view after this kind too.
    EXPECT_EQ(out.error().kind(), GitErrorKind::conflict);
    EXPECT_TRUE(out.error().text().starts_with("Applying autostash resulted in conflicts.")) << out.error().text();
    EXPECT_NE(out.error().text().find("Your changes are safe in the stash."), std::string::npos);
    // The pull itself went through; the edits wait in the stash.
    EXPECT_EQ(rev(repo, "HEAD"), remote_tip(origin, "refs/heads/main"));
    EXPECT_NE(repo.git({"stash", "list"}), "");
    // Git leaves its conflict markers in the file, so the work tree needs resolving even though
    // the edits are also in the stash.
    EXPECT_NE(test::read_file(repo / "b.txt").find("<<<<<<<"), std::string::npos);
  }
}

// The steps build on one another in a single repository, from a branch without an upstream to a
// plain push that uses the one set before.
TEST(Push, SetsTheSameUpstreamAsTheShortFormOnEitherRemote) {
  Remotes f;
  f.repo.git({"switch", "-q", "-c", "feature"});
  f.repo.commit_file("f.txt", "f\n", "feature");

  // The arguments after the path are whether to set the upstream, the remote and the branch. A new
  // branch without an upstream is reported as its own kind, so a caller can offer to set one.
  auto none = push_current_branch(f.repo.path(), false, std::nullopt, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), GitErrorKind::no_upstream);

  // The current branch is not filled in for the caller: setting an upstream needs the name spelled
  // out.
  auto missing = push_current_branch(f.repo.path(), true, std::nullopt, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "a branch name is required to set upstream");

  // With no remote given, the push goes to origin.
  ASSERT_TRUE(push_current_branch(f.repo.path(), true, std::nullopt, std::string("feature")));
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/feature"), rev(f.repo, "feature"));
  EXPECT_EQ(config(f.repo, "branch.feature.remote"), "origin");
  EXPECT_EQ(config(f.repo, "branch.feature.merge"), "refs/heads/feature");

  // The short form's upstream, for comparison, set on a twin branch.
  f.repo.git({"branch", "twin"});
  // Git's own -u writes the settings that the function's result is measured against.
  f.repo.git({"push", "-q", "-u", "backup", "twin"});
  f.repo.git({"switch", "-q", "-c", "other"});
  ASSERT_TRUE(push_current_branch(f.repo.path(), true, std::string("backup"), std::string("other")));
  EXPECT_EQ(remote_tip(f.backup, "refs/heads/other"), rev(f.repo, "other"));
  // Naming a remote replaces the default; nothing may reach origin as well.
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/other"), "");
  EXPECT_EQ(config(f.repo, "branch.other.remote"), config(f.repo, "branch.twin.remote"));
  // The merge settings cannot be compared with each other because the branch names differ, so each
  // is checked against its own full ref.
  EXPECT_EQ(config(f.repo, "branch.other.merge"), "refs/heads/other");
  EXPECT_EQ(config(f.repo, "branch.twin.merge"), "refs/heads/twin");

  // With an upstream, a plain push.
  f.repo.commit_file("o.txt", "o\n", "more");
  // No remote is passed, yet the commit lands on backup: the upstream stored earlier decides, not
  // the default of origin.
  ASSERT_TRUE(push_current_branch(f.repo.path(), false, std::nullopt, std::nullopt));
  EXPECT_EQ(remote_tip(f.backup, "refs/heads/other"), rev(f.repo, "other"));
}

TEST(Push, RetriesOnceWhenTheUpstreamHasAnotherName) {
  Remotes f;
  // The branch tracks a remote branch of another name. Git's default push setting refuses a plain
  // push in that state, which is what leads to the retry.
  f.repo.git({"switch", "-q", "-c", "local", "--track", "origin/main"});
  f.repo.commit_file("l.txt", "l\n", "local work");

  auto out = push_current_branch(f.repo.path(), false, std::nullopt, std::nullopt);
  ASSERT_TRUE(out) << git_error_message(out.error());
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/local"), rev(f.repo, "local"));
  // The retry pushes to a branch named like the local one. The old upstream, main, must not
  // receive the commit.
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/main"), f.base);
  // The upstream has moved to the new remote branch, so later plain pushes find matching names.
  EXPECT_EQ(config(f.repo, "branch.local.merge"), "refs/heads/local");

  // The retry's own failure is the answer, and there is no third push.
  f.repo.git({"switch", "-q", "-c", "again", "--track", "origin/main"});
  f.repo.commit_file("g.txt", "g\n", "again work");
  // The remote gets a foreign commit and a branch "again" at that commit. The first push then
  // fails over the name, and the retry fails because the remote branch has work the local one
  // lacks.
  f.origin.push_commit_elsewhere("x.txt", "theirs\n", "main");
  run_git_checked(f.origin.path(), {"branch", "again", "main"}, GitAccess::change);
  const std::string theirs = remote_tip(f.origin, "refs/heads/again");
  f.repo.git({"fetch", "-q"});
  auto refused = push_current_branch(f.repo.path(), false, std::nullopt, std::nullopt);
  ASSERT_FALSE(refused);
  // The kind describes the second failure, not the name mismatch that caused the retry.
  EXPECT_EQ(refused.error().kind(), GitErrorKind::not_fast_forward) << git_error_message(refused.error());
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/again"), theirs);
}

TEST(Push, RejectedAsNotAFastForwardWithoutRetry) {
  Remotes f;
  f.origin.push_commit_elsewhere("x.txt", "theirs\n");
  const std::string theirs = remote_tip(f.origin, "refs/heads/main");
  // Each side now has its own commit on top of the same base, so neither tip contains the other.
  // The branch names match, so there is no reason to retry.
  f.repo.commit_file("y.txt", "mine\n", "mine");
  // Fetched first: git then says "non-fast-forward" (unfetched work is
  // "fetch first", which the classification leaves to kind "git").
  f.repo.git({"fetch", "-q"});
  auto out = push_current_branch(f.repo.path(), false, std::nullopt, std::nullopt);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), GitErrorKind::not_fast_forward);
  // The foreign commit is still the tip, which shows that the push was not forced.
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/main"), theirs);
}

TEST(Push, OptionLikeValuesAreRefused) {
  Remotes f;
  struct Case {
    // The rows put the bad value in the remote, in the branch, and in the remote beside a good
    // branch, so neither argument can hide behind the other.
    std::optional<std::string> remote, branch;
  } cases[] = {{"--force", std::nullopt}, {std::nullopt, "--delete"}, {"-o", "main"}};
  for (const auto& c : cases) {
    auto out = push_current_branch(f.repo.path(), true, c.remote, c.branch);
    ASSERT_FALSE(out);
    // Git would read a leading dash as an option, for example --delete as an order to remove a
    // branch. Kind parse marks a value refused as input.
    EXPECT_EQ(out.error().kind(), GitErrorKind::parse);
  }
  // The two functions that take both names as required arguments follow the same rule.
  for (auto [remote, branch] : {std::pair{"-f", "main"}, std::pair{"origin", "-d"}}) {
    EXPECT_EQ(push_branch_to_remote(f.repo.path(), remote, branch).error().kind(), GitErrorKind::parse);
    EXPECT_EQ(fast_forward_branch(f.repo.path(), remote, branch).error().kind(), GitErrorKind::parse);
  }
}

TEST(PushBranch, NamesThatLookLikeRefspecsNeitherForceNorDelete) {
  Remotes f;
  f.repo.git({"switch", "-q", "-c", "feature"});
  f.repo.commit_file("f.txt", "f\n", "feature");
  f.repo.git({"switch", "-q", "main"});

  // Main is checked out here, so this shows that the named branch is pushed and not the current
  // one.
  auto pushed = push_branch_to_remote(f.repo.path(), "backup", "feature");
  ASSERT_TRUE(pushed) << git_error_message(pushed.error());
  EXPECT_EQ(remote_tip(f.backup, "refs/heads/feature"), rev(f.repo, "feature"));
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/feature"), "");

  // A legal branch "+main" pointing at an unrelated history.
  f.origin.push_commit_elsewhere("x.txt", "theirs\n");
  const std::string theirs = remote_tip(f.origin, "refs/heads/main");
  // An orphan branch shares no commit with main. If the plus were taken as "force", the push would
  // replace the remote's main with this history, and the check on `theirs` would catch it.
  f.repo.git({"switch", "-q", "--orphan", "+main"});
  f.repo.commit_file("z.txt", "foreign\n", "unrelated");
  f.repo.git({"switch", "-q", "main"});
  auto plus = push_branch_to_remote(f.repo.path(), "origin", "+main");
  ASSERT_TRUE(plus) << git_error_message(plus.error());
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/main"), theirs);
  // The plus survives as part of the name on the remote.
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/+main"), rev(f.repo, "refs/heads/+main"));

  // An empty source in a refspec asks git to delete the target, so passing this on unchanged would
  // remove main from the remote.
  auto colon = push_branch_to_remote(f.repo.path(), "origin", ":main");
  EXPECT_FALSE(colon);
  EXPECT_EQ(remote_tip(f.origin, "refs/heads/main"), theirs);
}

// Every name git would not take as a branch is refused before any refspec
// is built ("*" would be a pattern over every branch); the others go
// through. Nothing is pushed, fetched or moved for a refused one.
TEST(BranchRefspec, NamesGitRejectsAreRefusedBeforeAnyRun) {
  Remotes f;
  // Exists only locally, so it would turn up on origin if "*" were pushed as a pattern. The branch
  // "side" below is the reverse, present on origin and not among the local branches.
  f.repo.git({"branch", "private"});
  f.repo.git({"push", "-q", "origin", "main:side"});
  // A fresh repository: "@{-1}" names no earlier branch there.
  TempRepo fresh;
  const char* names[] = {"*",   "a*b", "a..b", "-x",   "a:b", "+a",   "@{-1}",  "@{u}", "HEAD", "@",
                         "a.",  "a/",  "/a",   "a//b", ".a",  "a/.b", "a.lock", "a b",  "a~b",  "a^b",
                         "a?b", "a[b", "a\\b", "a@{b", "x@y", "é",    "a\tb",   "",     "a/b",  "main"};
  for (const std::string name : names) {
    SCOPED_TRACE("[" + name + "]");
    // Git itself is the judge, so the expectation is not written down by hand. With --branch it
    // also expands "@{-1}" to the previously used branch, so the answer depends on the repository
    // asked.
    const bool git_takes = fresh.git_raw({"check-ref-format", "--branch", name}).code == 0;
    // Both helpers have to agree with git in both directions: a good name wrongly refused fails
    // here just like a bad one let through.
    EXPECT_EQ(static_cast<bool>(refuse_bad_branch_name(name)), git_takes);
    EXPECT_EQ(branch_refspec(name).has_value(), git_takes);
    // Accepted names stop here, since most name no branch in this repository and a push would fail
    // for that reason instead.
    if (git_takes) continue;
    // Taken anew for each name, so a change is pinned to the name in the trace. The local list
    // includes upstreams, which the second call would set.
    const std::string before_remote = f.origin_refs(), before_local = f.local_refs();
    auto pushed = push_branch_to_remote(f.repo.path(), "origin", name);
    auto upstream = push_current_branch(f.repo.path(), true, "origin", name);
    auto updated = fast_forward_branch(f.repo.path(), "origin", name);
    for (const auto* out : {&pushed, &upstream, &updated}) {
      ASSERT_FALSE(*out);
      EXPECT_EQ(out->error().kind(), GitErrorKind::parse);
    }
    EXPECT_EQ(f.origin_refs(), before_remote);
    EXPECT_EQ(f.local_refs(), before_local);
  }
}

TEST(UpdateBranch, FastForwardsOnlyAndNeverForces) {
  Remotes f;
  f.repo.git({"push", "-q", "origin", "main:side"});
  // Both sides start "side" at the same commit; the remote then gains one, so the local branch is
  // strictly behind.
  f.repo.git({"branch", "side", f.base});
  f.origin.push_commit_elsewhere("s.txt", "s\n", "side");
  const std::string ahead = remote_tip(f.origin, "refs/heads/side");
  // An uncommitted edit on the checked-out main. Updating another branch must not touch the work
  // tree.
  f.repo.write("a.txt", "edit stays\n");

  auto out = fast_forward_branch(f.repo.path(), "origin", "side");
  ASSERT_TRUE(out) << git_error_message(out.error());
  EXPECT_EQ(rev(f.repo, "side"), ahead);
  EXPECT_EQ(test::read_file(f.repo / "a.txt"), "edit stays\n");

  // Diverged: refused, and "+side" cannot force it either.
  f.repo.git({"branch", "-f", "side", f.base});
  run_git_checked(f.repo.path(), {"switch", "-q", "side"}, GitAccess::change);
  // The local branch gets its own commit on the old base while the remote has a different one, so
  // no fast-forward is possible.
  const std::string mine = f.repo.commit_file("m.txt", "m\n", "mine");
  f.repo.git({"switch", "-q", "main"});
  // Makes "+side" a real local branch, so the name is legal and has to be treated as a name. The
  // remote has none like it, so the update fails without touching "side".
  f.repo.git({"branch", "+side", mine});
  for (const char* name : {"side", "+side", ":side"}) {
    EXPECT_FALSE(fast_forward_branch(f.repo.path(), "origin", name)) << name;
    EXPECT_EQ(rev(f.repo, "refs/heads/side"), mine) << name;
  }
  EXPECT_EQ(rev(f.repo, "refs/heads/+side"), mine);

  // The current branch is git's refusal.
  f.origin.push_commit_elsewhere("n.txt", "n\n", "main");
  // The remote's main is one commit ahead, so this would be a valid fast-forward; it is refused
  // because main is checked out.
  auto current = fast_forward_branch(f.repo.path(), "origin", "main");
  ASSERT_FALSE(current);
  EXPECT_NE(git_error_message(current.error()).find("main"), std::string::npos);
  EXPECT_EQ(rev(f.repo, "main"), f.base);
}

TEST(NetworkHandlers, ReadTheirArgumentsAndAnswerText) {
  Remotes f;
  Reply fetched = call_command(CommandArgs("fetch", {{"repoPath", f.repo.path()}}));
  EXPECT_TRUE(fetched.ok);
  // A fetch with nothing new answers an empty string, not null, so the page can treat the result
  // as text.
  EXPECT_EQ(fetched.json(), Json(""));
  Reply pulled =
      call_command(CommandArgs("pull", {{"repoPath", f.repo.path()}, {"mode", "ff-only"}, {"autostash", false}}));
  EXPECT_TRUE(pulled.ok);
  EXPECT_EQ(pulled.json(), Json("Already up to date."));
  // A missing autostash is an error and does not default to false. The reply is a plain string,
  // unlike the git errors below, which are objects with a kind and a message.
  Reply missing = call_command(CommandArgs("pull", {{"repoPath", f.repo.path()}, {"mode", "ff-only"}}));
  EXPECT_EQ(missing.json(),
            Json("invalid args `autostash` for command `pull`: command pull missing required key autostash"));
  // A null branch is read like an absent one, so it meets the same refusal as in the direct call.
  Reply push =
      call_command(CommandArgs("push", {{"repoPath", f.repo.path()}, {"setUpstream", true}, {"branch", nullptr}}));
  EXPECT_EQ(push.json()["message"], git_error_message(GitError::parse("a branch name is required to set upstream")));
  Reply up =
      call_command(CommandArgs("update_branch", {{"repoPath", f.repo.path()}, {"remote", "origin"}, {"branch", "-x"}}));
  // The kind set by the name check passes through the handler to the reply.
  EXPECT_EQ(up.json()["kind"], "parse");
}

}  // namespace
}  // namespace bw
