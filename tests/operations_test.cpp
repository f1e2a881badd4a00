/*
 * Checks how a stopped merge, rebase, cherry-pick or revert is recognised and how it is continued,
 * skipped or aborted. Text functions and marker detection run first on tables, with plain folders
 * standing in for a git directory. The remaining tests provoke real conflicts in a small forked
 * history: git must exit with an error, the state is read from the marker files it left, then the
 * operation is carried on and the state read again. That order matters, since without a real stop
 * a later "no operation" result would prove nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/operations.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// Removes line feeds and blanks at the end only. Git ends its output with a line feed, which would
// spoil a path or a comparison.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string captured_summary(const std::string& name) {
  // The folder is found from this source file's own path, so the path the compiler recorded must
  // still lead there when the test runs.
  return test::read_file((fs::path(__FILE__).parent_path() / "data/summary" / name).string());
}

// Asks for the absolute form because the answer is used from the test's own working directory,
// where a relative .git would point elsewhere.
std::string git_dir(const TempRepo& repo) { return trimmed(repo.git({"rev-parse", "--absolute-git-dir"})); }

// No operation and a failed read both come back empty, but a failed read also marks the test as
// failed, so the two are not confused.
std::optional<OpState> state_of(const TempRepo& repo) {
  auto state = read_operation_state(repo.path());
  EXPECT_TRUE(state) << git_error_message(state.error());
  return state ? *state : std::nullopt;
}

OpState op(OpKind kind, std::optional<std::string> branch = std::nullopt,
           std::optional<std::uint32_t> step = std::nullopt, std::optional<std::uint32_t> total = std::nullopt) {
  // The last field says whether a skip is possible, which holds for each kind except merge.
  return {kind, std::move(branch), step, total, kind != OpKind::merge};
}

// main: base, "mine" (c.txt mine); "other" from base: "one" (o.txt), "clash"
// (c.txt theirs), "two" (t.txt).
struct Forked {
  TempRepo repo;
  // Full hashes, named after the subjects of their commits.
  std::string base, one, clash, two, mine;
  Forked() {
    // Both branches rewrite the single line of c.txt, so bringing "clash" to main conflicts, while
    // "one" and "two" add files of their own and apply without trouble. Rebasing other onto main
    // therefore stops at step 2 of 3.
    base = repo.commit_file("c.txt", "base\n", "base");
    repo.git({"switch", "-q", "-c", "other"});
    one = repo.commit_file("o.txt", "o\n", "one");
    clash = repo.commit_file("c.txt", "theirs\n", "clash");
    two = repo.commit_file("t.txt", "t\n", "two");
    // Ends on main, so a test that rebases other has to switch first.
    repo.git({"switch", "-q", "main"});
    mine = repo.commit_file("c.txt", "mine\n", "mine");
  }
  // Staging is part of resolving: git will not continue while the index still has unmerged
  // entries.
  void resolve() const {
    repo.write("c.txt", "resolved\n");
    repo.git({"add", "c.txt"});
  }
};

// The first line with visible text wins, and stderr counts only when stdout has none. In
// "\r\r\n\x1b[K\n" both lines are blank once the escape is dropped, so the summary comes from
// stderr. An escape sequence cut off at the end of the text is dropped as well.
TEST(OutputSummary, FirstLineOfStdoutElseStderr) {
  struct Case {
    const char* out;
    const char* err;
    const char* want;
  } cases[] = {
      {"", "", ""},
      {" \n", "\n\t", ""},
      {"\n[main 1234567] pick\n Date: x\n", "warning", "[main 1234567] pick"},
      {"", "  Successfully rebased.\r\nsecond\n", "Successfully rebased."},
      {"one\r\n", "", "one"},
      // As a terminal shows it: the last non-blank piece between carriage
      // returns, escape sequences dropped.
      {"", "Rebasing (1/2)\rRebasing (2/2)\r\r        \rDone.\n", "Done."},
      {"", "Rebasing (1/1)\r\x1b[KSuccessfully rebased.\n", "Successfully rebased."},
      {"\x1b[1;31mred\x1b[m text\n", "", "red text"},
      {"\x1b]0;title\x07shown\n", "", "shown"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\\n", "", "link"},
      {"kept\r   \n", "", "kept"},
      {"\r\r\n\x1b[K\n", "err", "err"},
      {"cut escape \x1b[", "", "cut escape"},
      {"lone \x1b", "", "lone"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_summary(c.out, c.err), c.want) << c.out << "|" << c.err;
  // Captured from real rebases (tests/data/summary/capture.sh).
  for (const char* term : {"dumb", "xterm"}) {
    const std::string err = captured_summary(std::string("rebase-") + term + ".bin");
    // Makes sure the capture really contains progress rewritten with carriage returns; without
    // them the next check would not exercise that rule.
    ASSERT_NE(err.find('\r'), std::string::npos) << term;
    EXPECT_EQ(output_summary("", err), std::string("Successfully rebased and updated refs/heads/on-") + term + ".")
        << term;
  }
}

// Cherry-pick is accepted with an underscore or a hyphen. Otherwise neither case nor surrounding
// blanks are forgiven, and the refused text is repeated unchanged in the error.
TEST(ParseOpKind, ExactTextsOnly) {
  EXPECT_EQ(parse_op_kind("merge"), OpKind::merge);
  EXPECT_EQ(parse_op_kind("rebase"), OpKind::rebase);
  EXPECT_EQ(parse_op_kind("cherry_pick"), OpKind::cherry_pick);
  EXPECT_EQ(parse_op_kind("cherry-pick"), OpKind::cherry_pick);
  EXPECT_EQ(parse_op_kind("revert"), OpKind::revert);
  for (const char* bad : {"Merge", " merge", "merge ", "", "--abort", "bisect"}) {
    auto k = parse_op_kind(bad);
    ASSERT_FALSE(k) << bad;
    EXPECT_EQ(k.error().kind(), GitErrorKind::parse);
    EXPECT_EQ(k.error().text(), std::string("not an operation that can be resumed: ") + bad);
  }
}

// Rebase folders are looked at before MERGE_HEAD, and MERGE_HEAD before CHERRY_PICK_HEAD. Between
// the two folders rebase-merge wins: with msgnum 1 there and next 9 in rebase-apply, the step is
// 1. A rebase-apply folder holding a file named applying belongs to git am and does not count.
TEST(OpStateInGitDir, MarkerOrderAndRebaseFields) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path -> content; "/" ending makes a folder
    // Steps are unsigned 32-bit: 4294967295 is kept, while 4294967296, "-3", "3a" and a lone "+"
    // leave the field unset without hiding the rebase. A blank branch name is unset too, but a
    // bare "refs/heads/" gives a set, empty name.
    std::optional<OpState> want;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"merge", {{"MERGE_HEAD", "abc\n"}}, op(OpKind::merge)},
      {"merge head as a folder", {{"MERGE_HEAD/", ""}}, op(OpKind::merge)},
      {"cherry-pick", {{"CHERRY_PICK_HEAD", "x"}}, op(OpKind::cherry_pick)},
      {"revert", {{"REVERT_HEAD", "x"}}, op(OpKind::revert)},
      {"merge before cherry-pick", {{"CHERRY_PICK_HEAD", "x"}, {"MERGE_HEAD", "x"}}, op(OpKind::merge)},
      {"rebase wins over merge",
       {{"MERGE_HEAD", "x"},
        {"rebase-merge/head-name", "refs/heads/feature/deep/x\n"},
        {"rebase-merge/msgnum", "3\n"},
        {"rebase-merge/end", "+7"}},
       op(OpKind::rebase, "feature/deep/x", 3, 7)},
      {"apply folder",
       {{"rebase-apply/head-name", "refs/heads/main"}, {"rebase-apply/next", "1"}, {"rebase-apply/last", "2"}},
       op(OpKind::rebase, "main", 1, 2)},
      {"merge folder before apply folder",
       {{"rebase-apply/next", "9"}, {"rebase-merge/msgnum", "1"}},
       op(OpKind::rebase, std::nullopt, 1)},
      {"a file named rebase-merge is no rebase", {{"rebase-merge", "x"}}, std::nullopt},
      {"a stopped am is no rebase",
       {{"rebase-apply/applying", ""}, {"rebase-apply/next", "1"}, {"rebase-apply/last", "1"}},
       std::nullopt},
      {"detached and bad numbers",
       {{"rebase-merge/head-name", "detached HEAD"}, {"rebase-merge/msgnum", "-3"}, {"rebase-merge/end", "3a"}},
       op(OpKind::rebase, "detached HEAD")},
      {"blank name, lone sign, overflow",
       {{"rebase-merge/head-name", " \n"}, {"rebase-merge/msgnum", "+"}, {"rebase-merge/end", "4294967296"}},
       op(OpKind::rebase)},
      {"largest step, bare prefix",
       {{"rebase-merge/head-name", "refs/heads/"}, {"rebase-merge/msgnum", "4294967295"}, {"rebase-merge/end", "\xff"}},
       op(OpKind::rebase, "", 4294967295u)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [path, content] : c.files) {
      if (path.ends_with("/"))
        fs::create_directories(dir / path);
      else
        test::write_file(dir / path, content);
    }
    // The folder is no repository, so the answer must come from the marker files alone.
    EXPECT_EQ(op_state_in_git_dir(dir.path()), c.want) << c.name;
  }
}

TEST(OperationState, RealStopsAndTheirCarryOn) {
  {
    Forked f;
    EXPECT_EQ(state_of(f.repo), std::nullopt);
    // The raw call hands back the exit code, and a nonzero one is wanted here: it shows that git
    // stopped.
    ASSERT_NE(f.repo.git_raw({"merge", "-q", "other"}).code, 0);
    EXPECT_EQ(state_of(f.repo), op(OpKind::merge));
    auto skip = skip_operation(f.repo.path(), "merge");
    ASSERT_FALSE(skip);
    EXPECT_EQ(skip.error().text(),
              "A merge has nothing to skip \u2014 resolve the conflicts and continue, or abort it.");
    // The refused skip must leave the merge as it was, so that it can still be resolved and
    // continued below.
    EXPECT_EQ(state_of(f.repo), op(OpKind::merge));
    f.resolve();
    auto done = continue_operation(f.repo.path(), "merge");
    ASSERT_TRUE(done) << git_error_message(done.error());
    EXPECT_EQ(state_of(f.repo), std::nullopt);
    // One commit with two parents shows that continuing really finished the merge and did not
    // merely clear the marker.
    EXPECT_EQ(trimmed(f.repo.git({"rev-list", "--count", "--merges", "HEAD"})), "1");
  }
  {
    // Both kinds of rebase folder, stopped at step 2 of 3.
    for (bool apply : {false, true}) {
      // A new fork for each pass, because the rebase rewrites the other branch.
      Forked f;
      f.repo.git({"switch", "-q", "other"});
      std::vector<std::string> args{"rebase"};
      if (apply) args.push_back("--apply");
      args.push_back("main");
      ASSERT_NE(f.repo.git_raw(args).code, 0);
      // Git keeps a rebase in rebase-merge by default and in rebase-apply with --apply, and the
      // step files have different names in each. This confirms that the intended one is being
      // read.
      ASSERT_TRUE(fs::is_directory(git_dir(f.repo) + (apply ? "/rebase-apply" : "/rebase-merge")));
      EXPECT_EQ(state_of(f.repo), op(OpKind::rebase, "other", 2, 3)) << apply;
      auto skipped = skip_operation(f.repo.path(), "rebase");
      ASSERT_TRUE(skipped) << git_error_message(skipped.error());
      EXPECT_EQ(state_of(f.repo), std::nullopt);
      // Skipping drops "clash" and goes on with "two", so the replayed commits sit on "mine"
      // without it.
      EXPECT_EQ(f.repo.git({"log", "--format=%s", "-3"}), "two\none\nmine\n");
    }
    Forked f;
    f.repo.git({"switch", "-q", "other"});
    ASSERT_NE(f.repo.git_raw({"rebase", "main"}).code, 0);
    f.resolve();
    auto continued = continue_operation(f.repo.path(), "rebase");
    ASSERT_TRUE(continued) << git_error_message(continued.error());
    EXPECT_EQ(state_of(f.repo), std::nullopt);
    // Here the conflict was resolved, so "clash" stays in the history, in contrast to the skip
    // above.
    EXPECT_EQ(f.repo.git({"log", "--format=%s", "-4"}), "two\nclash\none\nmine\n");
  }
  {
    Forked f;
    ASSERT_NE(f.repo.git_raw({"cherry-pick", f.clash}).code, 0);
    EXPECT_EQ(state_of(f.repo), op(OpKind::cherry_pick));
    ASSERT_TRUE(abort_operation(f.repo.path(), "cherry-pick"));
    EXPECT_EQ(state_of(f.repo), std::nullopt);
    EXPECT_EQ(test::read_file(f.repo / "c.txt"), "mine\n");

    // The abort put main back, so the same pick conflicts again and can serve for the skip.
    ASSERT_NE(f.repo.git_raw({"cherry-pick", f.clash}).code, 0);
    ASSERT_TRUE(skip_operation(f.repo.path(), "cherry_pick"));
    EXPECT_EQ(state_of(f.repo), std::nullopt);

    // The base commit created c.txt, so undoing it means deleting a file that "mine" has since
    // changed, and git stops on that.
    ASSERT_NE(f.repo.git_raw({"revert", "--no-edit", f.base}).code, 0);
    EXPECT_EQ(state_of(f.repo), op(OpKind::revert));
    // Settles the conflict in favour of the deletion. The resolve helper would keep the file
    // instead.
    f.repo.git({"rm", "-q", "c.txt"});
    auto reverted = continue_operation(f.repo.path(), "revert");
    ASSERT_TRUE(reverted) << git_error_message(reverted.error());
    EXPECT_EQ(state_of(f.repo), std::nullopt);
  }
}

TEST(OperationState, AStoppedAmIsNoOperationOfOurs) {
  Forked f;
  // The command prints the path of the patch it wrote, which becomes the argument of git am after
  // its line feed is removed.
  const std::string patch = trimmed(f.repo.git({"format-patch", "-1", "-o", f.repo / ".patches", f.clash}));
  ASSERT_NE(f.repo.git_raw({"am", patch}).code, 0);
  // A stopped am uses the same folder as an apply-style rebase; this file is what tells them
  // apart.
  ASSERT_TRUE(fs::exists(git_dir(f.repo) + "/rebase-apply/applying"));
  EXPECT_EQ(state_of(f.repo), std::nullopt);
  Reply none = call_command(CommandArgs("operation_state", {{"repoPath", f.repo.path()}}));
  // No operation is answered as JSON null, not as an object with empty fields.
  EXPECT_EQ(none.json(), Json(nullptr));
  f.repo.git({"am", "--abort"});
}

TEST(OperationState, AbortOfEachKindPutsTheBranchBack) {
  struct Case {
    const char* kind;
    // CLASH and BASE are placeholders, replaced in the loop, since the hashes exist only once the
    // fork has been built.
    std::vector<std::string> start;  // on main unless it switches first
    bool on_other;
  } cases[] = {
      {"merge", {"merge", "-q", "other"}, false},
      {"rebase", {"rebase", "main"}, true},
      {"cherry_pick", {"cherry-pick", "CLASH"}, false},
      {"revert", {"revert", "--no-edit", "BASE"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Forked f;
    if (c.on_other) f.repo.git({"switch", "-q", "other"});
    // Taken before the operation starts. A stopped rebase has already moved HEAD onto main, so
    // only a real abort brings this value back.
    const std::string head = trimmed(f.repo.git({"rev-parse", "HEAD"}));
    std::vector<std::string> args = c.start;
    for (auto& a : args) {
      if (a == "CLASH") a = f.clash;
      if (a == "BASE") a = f.base;
    }
    ASSERT_NE(f.repo.git_raw(args).code, 0);
    ASSERT_TRUE(state_of(f.repo));
    auto aborted = abort_operation(f.repo.path(), c.kind);
    ASSERT_TRUE(aborted) << git_error_message(aborted.error());
    EXPECT_EQ(state_of(f.repo), std::nullopt);
    EXPECT_EQ(trimmed(f.repo.git({"rev-parse", "HEAD"})), head);
    // An empty status shows that neither conflict markers nor staged leftovers remain.
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), "");
  }
  // Nothing stopped: git's own refusal.
  Forked f;
  EXPECT_FALSE(continue_operation(f.repo.path(), "cherry-pick"));
}

TEST(OperationState, ContinuingIntoAnotherConflictKeepsTheStop) {
  Forked f;
  f.repo.git({"switch", "-q", "other"});
  // A fourth commit that changes c.txt from "theirs" to "again". Once step 2 is resolved to other
  // content, "two" applies as step 3 and this one conflicts as step 4 of 4.
  f.repo.commit_file("c.txt", "again\n", "clash again");
  ASSERT_NE(f.repo.git_raw({"rebase", "main"}).code, 0);
  f.resolve();
  auto again = continue_operation(f.repo.path(), "rebase");
  ASSERT_FALSE(again);
  // Stopping again is reported as a conflict error, although the first conflict was settled; the
  // rebase stays open and can still be aborted.
  EXPECT_EQ(again.error().kind(), GitErrorKind::conflict);
  EXPECT_EQ(state_of(f.repo), op(OpKind::rebase, "other", 4, 4));
  ASSERT_TRUE(abort_operation(f.repo.path(), "rebase"));
  // A rebase works on a detached HEAD, where this command would fail, so the name proves that the
  // branch is checked out again.
  EXPECT_EQ(trimmed(f.repo.git({"symbolic-ref", "--short", "HEAD"})), "other");
}

TEST(OperationState, WorktreesAndFailures) {
  Forked f;
  TempDir elsewhere;
  const std::string wt = elsewhere / "wt";
  // Possible because the fork leaves main checked out in the first work tree; git refuses to check
  // out one branch in two.
  f.repo.git({"worktree", "add", "-q", wt, "other"});
  ASSERT_NE(run_git_raw(wt, {"rebase", "main"}, GitAccess::change)->code, 0);
  auto in_worktree = read_operation_state(wt);
  ASSERT_TRUE(in_worktree);
  // Each linked work tree has its own git directory with its own markers, so the stop is seen here
  // and not in the main work tree.
  EXPECT_EQ(*in_worktree, op(OpKind::rebase, "other", 2, 3));
  EXPECT_EQ(state_of(f.repo), std::nullopt);  // the main work tree stopped nothing

  TempDir plain;
  auto outside = read_operation_state(plain.path());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind(), GitErrorKind::not_a_repo);

  // The capital letter makes the kind invalid, and the reply carries the parse error's full
  // message, prefix included.
  Reply refused = call_command(CommandArgs("abort_operation", {{"repoPath", f.repo.path()}, {"kind", "Merge"}}));
  EXPECT_EQ(refused.json()["message"], "Could not parse git output: not an operation that can be resumed: Merge");
  Reply none = call_command(CommandArgs("operation_state", {{"repoPath", f.repo.path()}}));
  EXPECT_EQ(none.json(), Json(nullptr));
  Reply stopped = call_command(CommandArgs("operation_state", {{"repoPath", wt}}));
  // Compared as text, so the order of the keys is checked along with the values.
  EXPECT_EQ(stopped.json().dump(), R"({"kind":"rebase","branch":"other","step":2,"total":3,"can_skip":true})");
}

}  // namespace
}  // namespace bw
