/*
 * Exercises staging, unstaging, discarding and patch application on temporary git repositories,
 * judging each result by the files on disk and by what read_status reports. Most tests build a
 * known difference between HEAD, index and work tree, make one call, then check which of the three
 * moved. Errors are compared by kind or by full value: a parse error marks a request refused by
 * the code's own checks or a patch that does not apply, while a git error carries a message from
 * git itself. Files placed next to the target act as witnesses that nothing else was touched. The
 * last test repeats the main calls through the command layer, where arguments arrive as JSON.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/git/staging.hpp"
#include "core/git/status.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// Keeps the order of the entries, so comparing the result with a Paths list also checks the order
// in which status lists them.
std::vector<std::string> paths_of(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.path);
  return out;
}

// Uses EXPECT rather than ASSERT because ASSERT may only return from a void function. A failed
// read is recorded as a failure and yields an empty StatusResult, so a caller that expects empty
// lists still cannot pass by accident.
StatusResult status_of(const TempRepo& repo) {
  auto s = read_status(repo.path());
  EXPECT_TRUE(s) << git_error_message(s.error());
  return s ? *s : StatusResult{};
}

using Paths = std::vector<std::string>;

TEST(Staging, BadPathsAreRefusedBeforeGitRuns) {
  // Not a repository: a git run before the check would fail as "not_a_repo".
  test::isolate_git_environment();
  TempDir plain;
  test::write_file(plain / "a.txt", "kept");
  const std::string inside_git = "refusing to modify the .git directory";
  // The NUL case passes its length, 9, made up of 5 for a.txt, 1 for the NUL and 3 for zzz. Built
  // from the literal alone, the string would stop at the NUL and become the valid path a.txt.
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {
      {"", "empty repository path"},
      {"   ", "empty repository path"},
      {"/etc/passwd", "absolute paths are not allowed here"},
      {"../x", "paths must stay inside the repository"},
      {"a/../../x", "paths must stay inside the repository"},
      {std::string("a.txt\0zzz", 9), "paths must not hold a NUL character"},
      {".git/HEAD", inside_git},
      {".git", inside_git},
      {"sub/.GIT/config", inside_git},
  };
  for (const auto& c : cases) {
    // The braces build all four results before the first check, so each bad path goes through
    // stage, unstage and both forms of discard. Staging is forced here to show that force does not
    // loosen the path rules.
    for (auto result :
         {stage_in_index(plain.path(), c.path, true), unstage_in_index(plain.path(), c.path),
          discard_path_change(plain.path(), c.path, false), discard_path_change(plain.path(), c.path, true)}) {
      ASSERT_FALSE(result) << c.path;
      // Comparing the whole error, not just its kind, proves which rule refused the path.
      EXPECT_EQ(result.error(), GitError::parse(c.text)) << c.path;
    }
  }
  // If the NUL path had been cut to a.txt, the discard of an untracked file would have deleted
  // this one.
  EXPECT_EQ(test::read_file(plain / "a.txt"), "kept");
}

// The target "a" is tracked and modified, so a name cut at the NUL would show in either mode: a
// tracked discard would put back "a", an untracked one would delete the file.
TEST(Discard, NeverCutsANameAtANulNorReachesIntoTheGitFolder) {
  TempRepo repo;
  repo.commit_file("a", "a", "first");
  repo.write("a", "changed");
  const std::string head = test::read_file(repo / ".git/HEAD");
  // The length 5 covers one byte for a, one for the NUL and three for zzz. HEAD and index are
  // files that exist, so the refusal cannot come from a missing path.
  for (const std::string& path : {std::string("a\0zzz", 5), std::string(".git/HEAD"), std::string(".git/index")})
    for (bool untracked : {true, false}) EXPECT_FALSE(discard_path_change(repo.path(), path, untracked)) << path;
  EXPECT_EQ(test::read_file(repo / "a"), "changed");
  EXPECT_EQ(test::read_file(repo / ".git/HEAD"), head);
  EXPECT_TRUE(fs::exists(repo / ".git/index"));
}

TEST(Staging, PathsAreLiteralAndNeverOptions) {
  TempRepo repo;
  // "[id].ts" as a pattern would match "i.ts" and "d.ts"; "-n" would be an option.
  for (const char* name : {"[id].ts", "i.ts", "d.ts", "-n", "*.c", "x.c"}) repo.commit_file(name, "v1", name);
  // All six files are modified, including those a pattern would hit by mistake, so a match that is
  // too wide appears as an extra staged path or as a file that went back to v1.
  for (const char* name : {"[id].ts", "i.ts", "d.ts", "-n", "*.c", "x.c"}) repo.write(name, "v2");

  for (const char* name : {"[id].ts", "-n", "*.c"}) ASSERT_TRUE(stage_in_index(repo.path(), name, false)) << name;
  // The expected order is by byte value: * is 0x2A, - is 0x2D and [ is 0x5B.
  EXPECT_EQ(paths_of(status_of(repo).staged), (Paths{"*.c", "-n", "[id].ts"}));

  // Unstaging two of the three leaves *.c staged, which gives the discards below two different
  // sources: the index holds v1 for [id].ts but v2 for *.c.
  ASSERT_TRUE(unstage_in_index(repo.path(), "[id].ts"));
  ASSERT_TRUE(unstage_in_index(repo.path(), "-n"));
  EXPECT_EQ(paths_of(status_of(repo).staged), (Paths{"*.c"}));

  ASSERT_TRUE(discard_path_change(repo.path(), "[id].ts", false));
  ASSERT_TRUE(discard_path_change(repo.path(), "*.c", false));
  EXPECT_EQ(test::read_file(repo / "[id].ts"), "v1");
  // These two would read v1 if the brackets had been taken as a character class, and x.c would if
  // the star had been expanded.
  EXPECT_EQ(test::read_file(repo / "i.ts"), "v2");
  EXPECT_EQ(test::read_file(repo / "d.ts"), "v2");
  EXPECT_EQ(test::read_file(repo / "x.c"), "v2");
  // Restoring "*.c" from the index brings back its staged version.
  EXPECT_EQ(test::read_file(repo / "*.c"), "v2");
}

// A folder stands for the files below it, while an ignored path needs the force flag.
TEST(Staging, FolderAndIgnoredPaths) {
  TempRepo repo;
  repo.commit_file(".gitignore", "secret.env\n", "ignore");
  repo.write("src/a.txt", "a");
  repo.write("src/b/c.txt", "c");
  repo.write("secret.env", "k");
  ASSERT_TRUE(stage_in_index(repo.path(), "src", false));
  EXPECT_EQ(paths_of(status_of(repo).staged), (Paths{"src/a.txt", "src/b/c.txt"}));

  // The path passes the code's own checks and it is git that declines to add an ignored file,
  // hence the git kind. The same call with force set then succeeds.
  auto refused = stage_in_index(repo.path(), "secret.env", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), GitErrorKind::git);
  ASSERT_TRUE(stage_in_index(repo.path(), "secret.env", true));
  EXPECT_EQ(paths_of(status_of(repo).staged), (Paths{"secret.env", "src/a.txt", "src/b/c.txt"}));
}

// Without a commit there is no HEAD to restore index entries from, so unstaging has to drop them
// from the index instead and leave the files alone. The folder case shows that this also works for
// more than a single file name.
TEST(Staging, UnstageBeforeTheFirstCommit) {
  TempRepo repo;
  repo.write("new.txt", "staged");
  repo.write("dir/x.txt", "x");
  ASSERT_TRUE(stage_in_index(repo.path(), "new.txt", false));
  ASSERT_TRUE(stage_in_index(repo.path(), "dir", false));
  repo.write("new.txt", "changed again");  // index differs from the file and there is no HEAD

  ASSERT_TRUE(unstage_in_index(repo.path(), "new.txt"));
  ASSERT_TRUE(unstage_in_index(repo.path(), "dir"));
  StatusResult s = status_of(repo);
  EXPECT_TRUE(s.staged.empty());
  // Both files are back to untracked, and the later edit of new.txt survives because unstaging
  // must not write to the work tree.
  EXPECT_EQ(paths_of(s.untracked), (Paths{"dir/x.txt", "new.txt"}));
  EXPECT_EQ(test::read_file(repo / "new.txt"), "changed again");

  // A path unknown to git is still an error on this route, not a silent success.
  auto unknown = unstage_in_index(repo.path(), "missing.txt");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), GitErrorKind::git);
}

// With a commit present, unstaging a path that git does not know must fail too.
TEST(Staging, UnstageOfAnUntrackedPathFailsWithGitsText) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  repo.write("loose.txt", "x");
  auto result = unstage_in_index(repo.path(), "loose.txt");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GitErrorKind::git);
  // Looks for a fragment of git's message, enough to show that the user gets git's reason rather
  // than a generic one.
  EXPECT_NE(result.error().text().find("did not match"), std::string::npos) << result.error().text();
}

// Three versions tell the sources apart: v1 in HEAD, v2 in the index, v3 in the work tree. Getting
// v2 back shows that a discard restores from the index and keeps staged work.
TEST(Discard, TrackedPathReturnsToItsStagedVersion) {
  TempRepo repo;
  repo.commit_file("a.txt", "v1", "first");
  repo.write("a.txt", "v2");
  ASSERT_TRUE(stage_in_index(repo.path(), "a.txt", false));
  repo.write("a.txt", "v3");
  ASSERT_TRUE(discard_path_change(repo.path(), "a.txt", false));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "v2");
  StatusResult s = status_of(repo);
  EXPECT_EQ(paths_of(s.staged), (Paths{"a.txt"}));
  EXPECT_TRUE(s.unstaged.empty());

  // The top folder names every tracked path below it.
  repo.write("a.txt", "v4");
  repo.commit_file("d/b.txt", "b", "second");
  repo.write("d/b.txt", "changed");
  // One call covers both files: a.txt goes from v4 to its index version v2, and d/b.txt from
  // changed to b.
  ASSERT_TRUE(discard_path_change(repo.path(), ".", false));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "v2");
  EXPECT_EQ(test::read_file(repo / "d/b.txt"), "b");
}

// The sibling in the same folder shows that the deletion is limited to the named file and does not
// clear its folder.
TEST(Discard, UntrackedFileIsDeletedAlone) {
  TempRepo repo;
  repo.write("dir/gone.txt", "x");
  repo.write("dir/stays.txt", "y");
  ASSERT_TRUE(discard_path_change(repo.path(), "dir/gone.txt", true));
  EXPECT_FALSE(fs::exists(repo / "dir/gone.txt"));
  EXPECT_TRUE(fs::exists(repo / "dir/stays.txt"));
}

// With the untracked flag set, the call deletes a single existing file or refuses. The parse kind
// shows that the refusal is the code's own and not an error from git.
TEST(Discard, UntrackedRefusesFoldersAndMissingFiles) {
  TempRepo repo;
  repo.write("dir/inner.txt", "x");
  // Git does not list empty folders, and a plain filesystem remove would succeed on one, so this
  // needs a case apart from the filled folder.
  fs::create_directories(repo / "empty");
  for (const char* path : {"dir", "empty", "nothing.txt"}) {
    auto result = discard_path_change(repo.path(), path, true);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().kind(), GitErrorKind::parse) << path;
  }
  EXPECT_TRUE(fs::exists(repo / "dir/inner.txt"));
  EXPECT_TRUE(fs::is_directory(repo / "empty"));
}

// Two kinds of link are tried: a link to a folder in the middle of the path, which would lead the
// deletion outside, and a link as the last part, which is itself the thing to delete.
TEST(Discard, UntrackedNeverFollowsALinkOutOfTheWorkTree) {
  TempRepo repo;
  TempDir outside;
  test::write_file(outside / "precious.txt", "keep");
  fs::create_directory_symlink(outside.path(), repo / "linked");
  repo.git({"add", "linked"});
  repo.git({"commit", "-q", "-m", "link"});
  // Created after the commit, so this link is untracked while the folder link is tracked.
  fs::create_symlink(outside / "precious.txt", repo / "file-link");

  // As text this path lies inside the repository; only resolving the link shows that it ends in
  // the outside folder.
  auto through = discard_path_change(repo.path(), "linked/precious.txt", true);
  ASSERT_FALSE(through);
  // The text of every changing file command for the same path.
  EXPECT_EQ(through.error(), GitError::parse("refusing to write outside the repository"));
  EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep");

  // A link itself is removed as a link; its target stays.
  ASSERT_TRUE(discard_path_change(repo.path(), "file-link", true));
  // is_symlink looks at the link itself. fs::exists would follow it to the target and could not
  // tell a dangling link from a removed one.
  EXPECT_FALSE(fs::is_symlink(repo / "file-link"));
  EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep");
}

// Covers four states in one run: a.txt is tracked and edited, b.txt is staged but absent from
// HEAD, u.txt is untracked in nested folders and keep.log is ignored. The first returns to v1, the
// next two go, the last stays.
TEST(DiscardAll, ResetsTrackedAndRemovesUntrackedButKeepsIgnored) {
  TempRepo repo;
  repo.commit_file(".gitignore", "*.log\n", "ignore");
  repo.commit_file("a.txt", "v1", "a");
  repo.write("a.txt", "v2");
  repo.write("b.txt", "b");
  ASSERT_TRUE(stage_in_index(repo.path(), "b.txt", false));
  repo.write("new/dir/u.txt", "u");
  repo.write("keep.log", "log");

  ASSERT_TRUE(discard_all_changes(repo.path()));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "v1");
  EXPECT_FALSE(fs::exists(repo / "b.txt"));
  // The check is on the top folder, so deleting u.txt and leaving empty folders behind would fail.
  EXPECT_FALSE(fs::exists(repo / "new"));
  EXPECT_TRUE(fs::exists(repo / "keep.log"));
  StatusResult s = status_of(repo);
  EXPECT_TRUE(s.staged.empty() && s.unstaged.empty() && s.untracked.empty());
}

// With no commit to reset to, the staged file has to leave both the index and the disk. The ignore
// file is itself uncommitted here, yet keep.log must survive the call.
TEST(DiscardAll, OnAnUnbornBranchEmptiesTheIndex) {
  TempRepo repo;
  repo.write(".gitignore", "*.log\n");
  repo.write("staged.txt", "s");
  repo.write("loose/u.txt", "u");
  repo.write("keep.log", "log");
  ASSERT_TRUE(stage_in_index(repo.path(), "staged.txt", false));

  ASSERT_TRUE(discard_all_changes(repo.path()));
  EXPECT_FALSE(fs::exists(repo / "staged.txt"));
  EXPECT_FALSE(fs::exists(repo / "loose"));
  EXPECT_TRUE(fs::exists(repo / "keep.log"));
  EXPECT_TRUE(status_of(repo).staged.empty());
}

// When a file is called HEAD, git finds a bare HEAD argument ambiguous between revision and path
// and stops, so the reset must make clear which one it means.
TEST(DiscardAll, AFileNamedHeadIsNotARevision) {
  TempRepo repo;
  repo.commit_file("HEAD", "a file named like the revision", "first");
  repo.commit_file("b.txt", "b", "second");
  repo.write("b.txt", "changed");
  repo.write("loose.txt", "x");
  auto result = discard_all_changes(repo.path());
  ASSERT_TRUE(result) << git_error_message(result.error());
  EXPECT_EQ(test::read_file(repo / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(repo / "loose.txt"));
}

TEST(DiscardAll, InheritedRepositoryVariablesCannotRedirectIt) {
  // A program started from a hook or a dotfiles shell inherits these; git
  // would then act on the decoy whatever folder it runs in.
  TempRepo repo, decoy;
  repo.commit_file("r.txt", "r", "first");
  repo.write("r.txt", "changed");
  decoy.commit_file("d.txt", "decoy", "first");
  // The decoy has a tracked edit and an untracked file, so both a reset and a clean that went
  // astray would leave a trace.
  decoy.write("d.txt", "decoy edit");
  decoy.write("decoy-loose.txt", "keep me");
  // Set after both repositories are prepared, so the setup above runs without them. All three
  // point at the decoy consistently, which means a redirected run would succeed there rather than
  // fail.
  test::ScopedEnv git_dir("GIT_DIR", decoy / ".git");
  test::ScopedEnv work_tree("GIT_WORK_TREE", decoy.path());
  test::ScopedEnv index_file("GIT_INDEX_FILE", decoy / ".git/index");
  auto result = discard_all_changes(repo.path());
  ASSERT_TRUE(result) << git_error_message(result.error());
  EXPECT_EQ(test::read_file(repo / "r.txt"), "r");
  EXPECT_EQ(test::read_file(decoy / "d.txt"), "decoy edit");
  EXPECT_EQ(test::read_file(decoy / "decoy-loose.txt"), "keep me");
}

TEST(DiscardAll, RelativeFoldersAreRefusedForReadingAndChangingRuns) {
  // Run from inside a dirty repository: a relative folder would resolve to it.
  TempRepo repo;
  repo.commit_file("r.txt", "r", "first");
  repo.write("r.txt", "changed");
  repo.write("sub/loose.txt", "x");
  // The working directory belongs to the whole process, so it is saved and put back after the
  // loop. The loop uses EXPECT, because an ASSERT would return early and leave later tests in this
  // folder.
  const auto here = fs::current_path();
  fs::current_path(repo.path());
  const GitError refused = GitError::parse("the folder must be given as an absolute path");
  for (const std::string folder : {".", "sub", "./", "sub/.."}) {
    auto status = read_status(folder);
    auto discarded = discard_all_changes(folder);
    // A call that succeeds has no error to read, so it is mapped to the marker "ran", which
    // differs from the expected refusal and makes the comparison fail.
    EXPECT_EQ(status ? GitError::parse("ran") : status.error(), refused) << folder;
    EXPECT_EQ(discarded ? GitError::parse("ran") : discarded.error(), refused) << folder;
  }
  fs::current_path(here);
  EXPECT_EQ(test::read_file(repo / "r.txt"), "changed");
  EXPECT_TRUE(fs::exists(repo / "sub/loose.txt"));
}

// The call must fail before it removes anything, since here the file has no repository to be
// restored from.
TEST(DiscardAll, OutsideARepositoryChangesNothing) {
  test::isolate_git_environment();
  TempDir plain;
  test::write_file(plain / "file.txt", "x");
  auto result = discard_all_changes(plain.path());
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::exists(plain / "file.txt"));
}

// Gives each test a repository whose index says a, b, d and whose work tree says a, c, d. kPatch
// is exactly that difference, so it applies forward to the index and in reverse to the work tree.
class ApplyPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A private temporary folder shows that the patch file never stays.
    tmpdir_.emplace("TMPDIR", tmp_.path());
    repo_.commit_file("f.txt", "a\nb\nd\n", "first");
    repo_.write("f.txt", "a\nc\nd\n");
  }
  // Runs after the test body even when an assertion there failed, so leftover patch files are
  // caught on the error paths as well.
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
    tmpdir_.reset();
  }

  // The hunk counts are 3 and 3: the context lines a and d count on both sides, b only on the old
  // side and c only on the new one.
  static constexpr const char* kPatch =
      "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1,3 +1,3 @@\n a\n-b\n+c\n d\n";

  // A path after a bare colon names the version in the index, so this reads staged content and
  // ignores the work tree.
  std::string staged_text() const { return repo_.git({"show", ":f.txt"}); }

  TempDir tmp_;
  TempRepo repo_;
  // Optional because the override starts in SetUp, once repo_ already exists. The repository is
  // therefore created outside tmp_, which can then be expected to be empty.
  std::optional<test::ScopedEnv> tmpdir_;
};

// The two flags are cached and reverse. The forward run turns b into c in the index, and the
// reverse run undoes it.
TEST_F(ApplyPatch, ForwardToTheIndexThenBack) {
  ASSERT_TRUE(apply_patch_text(repo_.path(), kPatch, true, false));
  EXPECT_EQ(staged_text(), "a\nc\nd\n");
  // The work tree already holds c, so it must come through unchanged.
  EXPECT_EQ(test::read_file(repo_ / "f.txt"), "a\nc\nd\n");

  ASSERT_TRUE(apply_patch_text(repo_.path(), kPatch, true, true));
  EXPECT_EQ(staged_text(), "a\nb\nd\n");
}

// With cached off and reverse on, c becomes b in the work tree, which is how a single hunk is
// discarded.
TEST_F(ApplyPatch, ReverseOnTheWorkTreeDiscards) {
  ASSERT_TRUE(apply_patch_text(repo_.path(), kPatch, false, true));
  EXPECT_EQ(test::read_file(repo_ / "f.txt"), "a\nb\nd\n");
}

// The header claims 9 old lines and 1 new one although the body has 3 of each. Git treats such a
// patch as corrupt unless it is told to count the lines itself.
TEST_F(ApplyPatch, RecountsSloppyHunkSizes) {
  const std::string patch = "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1,9 +1,1 @@\n a\n-b\n+c\n d\n";
  ASSERT_TRUE(apply_patch_text(repo_.path(), patch, true, false));
  EXPECT_EQ(staged_text(), "a\nc\nd\n");
}

TEST_F(ApplyPatch, BlankAndRejectedPatches) {
  for (const char* blank : {"", "   ", "\n\n\t\n"}) {
    auto result = apply_patch_text(repo_.path(), blank, true, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GitError::parse("nothing to apply"));
  }
  // The hunk removes zzz where the index has b, so its context cannot match.
  const std::string stale = "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1,3 +1,3 @@\n a\n-zzz\n+c\n d\n";
  auto rejected = apply_patch_text(repo_.path(), stale, true, false);
  ASSERT_FALSE(rejected);
  // A patch that git turns down is reported as a parse error here, unlike the git kind for refused
  // paths, while git's own words stay in the text.
  EXPECT_EQ(rejected.error().kind(), GitErrorKind::parse);
  EXPECT_NE(rejected.error().text().find("patch does not apply"), std::string::npos) << rejected.error().text();
  EXPECT_EQ(staged_text(), "a\nb\nd\n");
  EXPECT_EQ(test::read_file(repo_ / "f.txt"), "a\nc\nd\n");
}

// Checks the JSON side of the calls: argument names, null as the answer of a success, and two
// shapes of failure.
TEST(StagingHandlers, ReadArgumentsInOrderAndAnswerNull) {
  TempRepo repo;
  repo.write("a.txt", "a");
  Reply staged =
      call_command(CommandArgs("stage_path", Json{{"repoPath", repo.path()}, {"path", "a.txt"}, {"force", false}}));
  ASSERT_TRUE(staged.ok) << staged.value.dump();
  EXPECT_TRUE(staged.value.is_null());

  Reply missing = call_command(CommandArgs("stage_path", Json{{"repoPath", repo.path()}, {"path", "a.txt"}}));
  ASSERT_FALSE(missing.ok);
  // A missing argument is answered with a plain string that names it. Errors from the operation,
  // such as the next one, are objects with a kind.
  EXPECT_NE(missing.value.get<std::string>().find("force"), std::string::npos);

  Reply bad =
      call_command(CommandArgs("discard_path", Json{{"repoPath", repo.path()}, {"path", "../x"}, {"untracked", true}}));
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value["kind"], "parse");

  Reply blank = call_command(CommandArgs(
      "apply_patch", Json{{"repoPath", repo.path()}, {"patch", " "}, {"cached", true}, {"reverse", false}}));
  ASSERT_FALSE(blank.ok);
  // The full dump fixes the field order and shows that the prefix is added when the message is
  // made: the error itself is built from "nothing to apply" alone.
  EXPECT_EQ(blank.value.dump(), R"({"kind":"parse","message":"Could not parse git output: nothing to apply"})");

  EXPECT_TRUE(call_command(CommandArgs("unstage_path", Json{{"repoPath", repo.path()}, {"path", "a.txt"}})).ok);
  // The call before this one made a.txt untracked again, so discarding all changes deletes it even
  // though the repository has no commit.
  EXPECT_TRUE(call_command(CommandArgs("discard_all", Json{{"repoPath", repo.path()}})).ok);
  EXPECT_FALSE(fs::exists(repo / "a.txt"));
}

}  // namespace
}  // namespace bw
