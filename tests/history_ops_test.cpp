/*
 * Runs cherry-pick, revert, merge, rebase, reset and drop on real git repositories, then judges
 * each result by reading the repository back as well as by the returned value. Most tests start
 * from a small forked history whose two branches change the same file, so one setup yields both
 * clean and conflicting cases. A conflict has to come back as an error of its own kind and leave
 * git stopped in the matching operation. A refused request has to leave HEAD where it was. Because
 * a stopped operation persists in the repository, a test that goes on after a conflict aborts it
 * first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/history_ops.hpp"
#include "core/git/operations.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

using test::TempRepo;

// Strips trailing newlines and spaces so that git's output can be compared with a bare hash or
// branch name; text made only of those becomes empty.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string rev(const TempRepo& repo, const std::string& spec) { return trimmed(repo.git({"rev-parse", spec})); }

// Newest commit first, one subject per line, with a newline after the last one too.
std::string subjects(const TempRepo& repo) { return repo.git({"log", "--format=%s", "HEAD"}); }

// Empty means no operation is in progress. A failed read also returns empty but records a test
// failure first; EXPECT is used because ASSERT cannot return from a function that yields a value.
std::optional<OpKind> stopped(const TempRepo& repo) {
  auto state = read_operation_state(repo.path());
  EXPECT_TRUE(state);
  if (!state || !*state) return std::nullopt;
  return (*state)->kind;
}

// main: base, then "mine" changing c.txt; branch "other" from base with
// "pick" (new file p.txt) and "clash" (c.txt otherwise).
struct Forked {
  TempRepo repo;
  std::string base, pick, clash, mine;
  Forked() {
    base = repo.commit_file("c.txt", "base\n", "base");
    repo.git({"switch", "-q", "-c", "other"});
    pick = repo.commit_file("p.txt", "picked\n", "pick");
    clash = repo.commit_file("c.txt", "theirs\n", "clash");
    repo.git({"switch", "-q", "main"});
    // Committed last, so each test starts on main with HEAD here and c.txt holding "mine".
    mine = repo.commit_file("c.txt", "mine\n", "mine");
  }
};

TEST(HistoryOps, OptionLikeValuesAndBadModesChangeNothing) {
  Forked f;
  const std::string head = rev(f.repo, "HEAD");
  // The braced list runs all four calls before the first check, and the HEAD comparison at the end
  // covers them together.
  for (auto result : {cherry_pick_commit(f.repo.path(), "--abort"), revert_without_edit(f.repo.path(), "-n"),
                      merge_into_head(f.repo.path(), "--squash"), rebase_head_onto(f.repo.path(), "-i")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), GitErrorKind::parse);
  }
  EXPECT_EQ(reset_head_to(f.repo.path(), "--hard", "mixed").error().kind(), GitErrorKind::parse);
  EXPECT_EQ(drop_from_history(f.repo.path(), "-x").error().kind(), GitErrorKind::parse);
  // Modes must match exactly: case, a trailing space and leading dashes all count. "keep" is a
  // mode git itself knows, yet it is refused as well.
  for (const char* mode : {"Hard", "hard ", "", "--hard", "keep"}) {
    auto r = reset_head_to(f.repo.path(), f.base, mode);
    ASSERT_FALSE(r) << mode;
    EXPECT_EQ(r.error().text(), std::string("invalid reset mode: ") + mode);
  }
  EXPECT_EQ(rev(f.repo, "HEAD"), head);
}

TEST(HistoryOps, CherryPickAndRevertCleanAndConflicting) {
  Forked f;
  auto picked = cherry_pick_commit(f.repo.path(), f.pick);
  ASSERT_TRUE(picked) << git_error_message(picked.error());
  EXPECT_NE(picked->find("pick"), std::string::npos) << *picked;
  EXPECT_EQ(picked->find('\n'), std::string::npos);
  EXPECT_EQ(test::read_file(f.repo / "p.txt"), "picked\n");

  auto reverted = revert_without_edit(f.repo.path(), "HEAD");
  ASSERT_TRUE(reverted) << git_error_message(reverted.error());
  // The 14 characters are the whole newest subject line including its newline, so a longer subject
  // would not match.
  EXPECT_EQ(subjects(f.repo).substr(0, 14), "Revert \"pick\"\n");

  auto conflict = cherry_pick_commit(f.repo.path(), f.clash);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().kind(), GitErrorKind::conflict);
  EXPECT_NE(git_error_message(conflict.error()).find("CONFLICT (content)"), std::string::npos);
  EXPECT_EQ(stopped(f.repo), OpKind::cherry_pick);
  // Clears the stopped cherry-pick so that the revert below starts from a clean state.
  ASSERT_TRUE(abort_operation(f.repo.path(), "cherry_pick"));

  // Undoing the base commit means deleting c.txt, but "mine" has changed it since, so git stops.
  auto revert_conflict = revert_without_edit(f.repo.path(), f.base);
  ASSERT_FALSE(revert_conflict);
  EXPECT_EQ(revert_conflict.error().kind(), GitErrorKind::conflict);
  EXPECT_EQ(stopped(f.repo), OpKind::revert);

  // A dirty tree: git's own refusal, the edit kept.
  ASSERT_TRUE(abort_operation(f.repo.path(), "revert"));
  f.repo.write("c.txt", "dirty\n");
  // The pick would overwrite the uncommitted edit, so git declines before it starts and no
  // operation is left to abort.
  auto dirty = cherry_pick_commit(f.repo.path(), f.clash);
  ASSERT_FALSE(dirty);
  EXPECT_EQ(test::read_file(f.repo / "c.txt"), "dirty\n");
  EXPECT_EQ(stopped(f.repo), std::nullopt);
}

TEST(HistoryOps, MergeFastForwardAndConflict) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.git({"branch", "ahead"});
  repo.git({"switch", "-q", "ahead"});
  const std::string tip = repo.commit_file("b.txt", "2\n", "second");
  repo.git({"switch", "-q", "main"});
  // main has nothing that "ahead" lacks, so HEAD moves to the existing tip and no merge commit is
  // made.
  auto ff = merge_into_head(repo.path(), "ahead");
  ASSERT_TRUE(ff) << git_error_message(ff.error());
  EXPECT_EQ(rev(repo, "HEAD"), tip);
  EXPECT_EQ(ff->rfind("Updating ", 0), 0u) << *ff;  // the first line only
  EXPECT_EQ(ff->find('\n'), std::string::npos);

  Forked f;
  auto conflict = merge_into_head(f.repo.path(), "other");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().kind(), GitErrorKind::conflict);
  EXPECT_EQ(stopped(f.repo), OpKind::merge);
}

TEST(HistoryOps, RebaseCleanAndStopped) {
  Forked f;
  f.repo.git({"switch", "-q", "-c", "topic", f.base});
  f.repo.commit_file("t.txt", "t\n", "topic work");
  auto clean = rebase_head_onto(f.repo.path(), "main");
  ASSERT_TRUE(clean) << git_error_message(clean.error());
  // The single topic commit touches only t.txt, so it is replayed directly on top of "mine".
  EXPECT_EQ(rev(f.repo, "HEAD^"), f.mine);

  f.repo.git({"switch", "-q", "other"});
  // "pick" replays without trouble; "clash" then meets main's change to c.txt and stops the
  // rebase.
  auto stop = rebase_head_onto(f.repo.path(), "main");
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error().kind(), GitErrorKind::conflict);
  EXPECT_EQ(stopped(f.repo), OpKind::rebase);
}

TEST(HistoryOps, ResetModesAndAValueNamingAFile) {
  struct Case {
    const char* mode;
    // staged_kept: the index still differs from the new HEAD. edit_kept: the file still reads "3".
    // Before the reset HEAD and index hold "2" and the file "3". Soft leaves index "2" against
    // HEAD "1", mixed sets the index to "1", and hard sets the file to "1" as well.
    bool staged_kept, edit_kept;
  } cases[] = {{"soft", true, true}, {"mixed", false, true}, {"hard", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    repo.write("a.txt", "3\n");
    ASSERT_TRUE(reset_head_to(repo.path(), first, c.mode));
    EXPECT_EQ(rev(repo, "HEAD"), first);
    EXPECT_EQ(!repo.git({"diff", "--cached", "--name-only"}).empty(), c.staged_kept);
    EXPECT_EQ(test::read_file(repo / "a.txt") == "3\n", c.edit_kept);
  }

  // "a.txt" is a file, not a commit: refused, nothing unstaged.
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.write("a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  // Plain git would read this value as a path and unstage the file, so the staged entry is checked
  // afterwards.
  auto refused = reset_head_to(repo.path(), "a.txt", "mixed");
  EXPECT_FALSE(refused);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

TEST(DropCommit, TipAndOlderCommitsGo) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  const std::string two = repo.commit_file("b.txt", "b\n", "two");
  repo.commit_file("c.txt", "c\n", "three");
  const std::string four = repo.commit_file("d.txt", "d\n", "four");

  ASSERT_TRUE(drop_from_history(repo.path(), four));
  EXPECT_EQ(subjects(repo), "three\ntwo\none\n");
  // Goes through the command layer with an eight-character hash, so abbreviated hashes have to
  // resolve too; success answers null.
  Reply older = call_command(CommandArgs("drop_commit", {{"repoPath", repo.path()}, {"hash", two.substr(0, 8)}}));
  EXPECT_TRUE(older.ok) << older.json().dump();
  EXPECT_EQ(older.json(), Json(nullptr));
  EXPECT_EQ(subjects(repo), "three\none\n");
  EXPECT_FALSE(std::filesystem::exists(repo / "b.txt"));
  // HEAD must still be attached to the branch, not left detached by the rewrite.
  EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "--short", "HEAD"})), "main");
}

TEST(DropCommit, RefusalsLeaveHistoryAlone) {
  Forked f;
  // A merge of "other" (conflict resolved) above the commit "mine".
  f.repo.git({"switch", "-q", "-c", "merged"});
  // Stops on c.txt, which both sides changed; the write and commit below conclude it as a commit
  // with two parents.
  f.repo.git_raw({"merge", "-q", "other"});
  f.repo.write("c.txt", "resolved\n");
  f.repo.git({"commit", "-q", "-am", "merge other"});
  const std::string merge = rev(f.repo, "HEAD");
  f.repo.commit_file("z.txt", "z\n", "after merge");
  const std::string head = rev(f.repo, "HEAD");

  struct Case {
    std::string hash;
    std::string text;  // start of the message
    GitErrorKind kind;
  } cases[] = {
      {f.base, "This is the first commit in the repository", GitErrorKind::parse},
      {merge, "This is a merge commit.", GitErrorKind::parse},
      {f.mine, "A merge lies between this commit and the tip", GitErrorKind::parse},
      {"0123456789abcdef0123456789abcdef01234567", "", GitErrorKind::git},
  };
  for (const auto& c : cases) {
    auto r = drop_from_history(f.repo.path(), c.hash);
    ASSERT_FALSE(r) << c.hash;
    EXPECT_EQ(r.error().kind(), c.kind) << git_error_message(r.error());
    // Tests for a prefix; the empty text of the unknown hash matches any message, leaving its kind
    // as the real check.
    EXPECT_EQ(r.error().text().rfind(c.text, 0), 0u) << r.error().text();
    EXPECT_EQ(rev(f.repo, "HEAD"), head);
  }

  // A commit of another branch would copy foreign commits in.
  f.repo.git({"switch", "-q", "main"});
  auto foreign = drop_from_history(f.repo.path(), f.clash);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().text(), "This commit is not on the current branch, so it cannot be dropped from it.");
  EXPECT_EQ(rev(f.repo, "HEAD"), f.mine);
  EXPECT_EQ(stopped(f.repo), std::nullopt);
}

}  // namespace
}  // namespace bw
