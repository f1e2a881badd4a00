/*
 * Checks how git's NUL-separated status output becomes a StatusResult, first from captured and
 * handmade text, then from live repositories. Header records fill the branch, upstream, commit and
 * counts, and file records are sorted into staged, unstaged, untracked and conflict lists. The
 * parser takes plain text and needs no repository, so damaged input can be tried directly, while
 * the read_status tests check that the way git is run yields output it can rely on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/status.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {

// Found by gtest through the argument's namespace, so file-local by `static`.
static void PrintTo(const FileEntry& e, std::ostream* os) {
  *os << "{" << e.path << ", " << e.status << (e.orig_path ? ", from " + *e.orig_path : "") << "}";
}

namespace {

namespace fs = std::filesystem;
using test::TempRepo;

// Finds the data beside this source file through __FILE__, so the path known at compile time must
// still lead there when the test runs.
std::string captured(const std::string& name) {
  return test::read_file((fs::path(__FILE__).parent_path() / "data/status" / name).string());
}

FileEntry entry(std::string path, std::string status, std::optional<std::string> orig = std::nullopt) {
  return {std::move(path), std::move(status), std::move(orig)};
}

using Entries = std::vector<FileEntry>;

// A record carries two letters, one for the index and one for the work tree, and a dot adds no
// entry. That is why both.txt stands in two lists and renamed.txt is R when staged but M when
// unstaged, with its old name in both.
TEST(ParseStatus, CapturedOrdinaryRenamedAndUntrackedRecords) {
  StatusResult s = parse_status(captured("mixed.bin"));
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.upstream, "origin/main");
  EXPECT_EQ(s.oid, "c54786d53e9994a791fa45b9ca372adf2dc66218");
  EXPECT_EQ(s.ahead, 2);
  EXPECT_EQ(s.behind, 0);
  EXPECT_FALSE(s.detached);
  EXPECT_EQ(s.staged, (Entries{entry("added ü.txt", "A"), entry("both.txt", "M"), entry("mod.txt", "M"),
                               entry("new name.txt", "R", "old name.txt"), entry("renamed.txt", "R", "moved.txt")}));
  EXPECT_EQ(s.unstaged,
            (Entries{entry("both.txt", "M"), entry("del.txt", "D"), entry("renamed.txt", "M", "moved.txt")}));
  // The tab and the line break arrive as raw bytes, as NUL-separated output does not quote names.
  EXPECT_EQ(s.untracked, (Entries{entry("dir/sub/untracked\ttab.txt", "?"), entry("line\nbreak.txt", "?")}));
  EXPECT_TRUE(s.conflicts.empty());
}

// Unmerged files go to the conflict list alone and not to the staged or unstaged ones as well.
TEST(ParseStatus, CapturedUnmergedRecords) {
  StatusResult s = parse_status(captured("conflict.bin"));
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.conflicts, (Entries{entry("added.txt", "A"), entry("both.txt", "U"), entry("gone.txt", "D")}));
  EXPECT_TRUE(s.staged.empty());
  EXPECT_TRUE(s.unstaged.empty());
  EXPECT_TRUE(s.untracked.empty());
}

// A detached HEAD sets the flag and leaves the branch empty, so no placeholder can be mistaken for
// a branch name.
TEST(ParseStatus, CapturedDetachedHead) {
  StatusResult s = parse_status(captured("detached.bin"));
  EXPECT_TRUE(s.detached);
  EXPECT_EQ(s.branch, std::nullopt);
  EXPECT_EQ(s.upstream, std::nullopt);
  EXPECT_EQ(s.oid, "d7ffd46537c0b2ce25d6be739b9d53cb7e1c845a");
}

TEST(ParseStatus, AheadBehindWords) {
  // The sign decides which count a word sets, not its position: "-7 +1" gives ahead 1 and behind
  // 7. Words without a valid number read as 0, and in "+1 +4 x5" ahead is first 1, then 4. The
  // 20-digit value is beyond the 64-bit range, while 9223372036854775807 is the largest that fits.
  struct Case {
    const char* header;
    std::int64_t ahead, behind;
  } cases[] = {
      {"# branch.ab +3 -2", 3, 2},
      {"# branch.ab +3 -x", 3, 0},
      {"# branch.ab   -7   +1 ", 1, 7},
      {"# branch.ab + -", 0, 0},
      {"# branch.ab +99999999999999999999 -1", 0, 1},  // overflow reads as 0
      {"# branch.ab +9223372036854775807 -0", INT64_MAX, 0},
      {"# branch.ab +1 +4 x5", 4, 0},  // the later word wins
  };
  for (const auto& c : cases) {
    // Adds the NUL that ends a record in real output.
    std::string out = std::string(c.header) + '\0';
    StatusResult s = parse_status(out);
    EXPECT_EQ(s.ahead, c.ahead) << c.header;
    EXPECT_EQ(s.behind, c.behind) << c.header;
  }
}

TEST(ParseStatus, MalformedAndUnknownRecordsAreSkipped) {
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal, so the embedded NULs survive; a plain literal
  // would end at the first one. The short rename record must not swallow the token after it as its
  // source, or kept.txt would be lost.
  const std::string out =
      "x\0"s                        // too short
      "1 M. N... 100644 100644\0"s  // too few fields
      "2 R. N... 1 2 3 a b\0"s      // too few: next token walked normally
      "? kept.txt\0"s
      "! ignored.txt\0"s  // ignored records are not listed
      "# branch.future value\0"s
      "u  N... 1 2 3 4 a b c conflicted file\0"s  // empty XY reads as "U"
      "1 .M N... 100644 100644 100644 a b spaced  name\0"s
      "2 C. N... 100644 100644 100644 a b C75 copy.txt\0"s;  // source missing at the end
  StatusResult s = parse_status(out);
  EXPECT_EQ(s.untracked, (Entries{entry("kept.txt", "?")}));
  EXPECT_EQ(s.conflicts, (Entries{entry("conflicted file", "U")}));
  // The double space stays, because the path is whatever remains after the fixed number of fields.
  EXPECT_EQ(s.unstaged, (Entries{entry("spaced  name", "M")}));
  // The copy is still listed, just without an original path.
  EXPECT_EQ(s.staged, (Entries{entry("copy.txt", "C")}));
  EXPECT_EQ(parse_status("").oid, std::nullopt);
}

TEST(ParseStatus, LaterHeadersOverwriteEarlierOnes) {
  using namespace std::string_literals;
  // The last head value wins and loses its outer blanks, while "(initial)" is kept as git wrote
  // it.
  StatusResult s = parse_status("# branch.oid (initial)\0# branch.head one\0# branch.head  two \0"s);
  EXPECT_EQ(s.oid, "(initial)");
  EXPECT_EQ(s.branch, "two");
}

// Absent values are written as null and empty lists as [], so a reader finds the same keys
// whatever the state.
TEST(StatusJson, FieldsInOrderWithNulls) {
  StatusResult s;
  s.branch = "main";
  s.staged.push_back(entry("b", "R", "a"));
  s.untracked.push_back(entry("u", "?"));
  EXPECT_EQ(to_json(s).dump(), R"({"branch":"main","upstream":null,"oid":null,"ahead":0,"behind":0,"detached":false,)"
                               R"("staged":[{"path":"b","status":"R","orig_path":"a"}],"unstaged":[],)"
                               R"("untracked":[{"path":"u","status":"?","orig_path":null}],"conflicts":[]})");
}

// Before the first commit the branch already has a name, but git reports "(initial)" where the
// commit hash would be.
TEST(ReadStatus, FreshRepositoryIsUnborn) {
  TempRepo repo;
  auto s = read_status(repo.path());
  ASSERT_TRUE(s) << git_error_message(s.error());
  EXPECT_EQ(s->branch, "main");
  EXPECT_EQ(s->oid, "(initial)");
  EXPECT_EQ(s->upstream, std::nullopt);
  EXPECT_FALSE(s->detached);
  EXPECT_TRUE(s->staged.empty() && s->unstaged.empty() && s->untracked.empty() && s->conflicts.empty());
}

TEST(ReadStatus, UnusualNamesArriveVerbatim) {
  TempRepo repo;
  repo.commit_file("base.txt", "x", "base");
  const std::vector<std::string> names = {"with space.txt", "tab\there.txt", "new\nline.txt", "ünïcødé.txt",
                                          "deep/folder/-dash.txt"};
  for (const auto& name : names) repo.write(name, "x");
  auto s = read_status(repo.path());
  ASSERT_TRUE(s);
  std::vector<std::string> paths;
  for (const auto& e : s->untracked) paths.push_back(e.path);
  // Both sides are sorted because the names are under test here, not their order. The dash file is
  // expected by its full path, so a new folder must not be folded into a single entry.
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, expected);
}

TEST(ReadStatus, RepositoryConfigurationCannotChangeTheOutput) {
  TempRepo repo;
  repo.commit_file("base.txt", "x", "base");
  // Each setting would spoil the result in its own way: quoting of non-ASCII names, untracked
  // files left out, and colour codes mixed into the text.
  repo.git({"config", "core.quotepath", "true"});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  repo.git({"config", "color.ui", "always"});
  repo.write("dir/ünï.txt", "x");
  repo.write("base.txt", "changed");
  auto s = read_status(repo.path());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->untracked, (Entries{entry("dir/ünï.txt", "?")}));
  EXPECT_EQ(s->unstaged, (Entries{entry("base.txt", "M")}));
}

TEST(ReadStatus, AheadAndBehindABareRemote) {
  TempRepo repo;
  repo.commit_file("a.txt", "a", "first");
  test::BareRemote remote;
  remote.connect(repo);
  remote.push_commit_elsewhere("theirs.txt", "t");
  repo.commit_file("mine.txt", "m", "mine");
  // The counts compare with the local copy of the remote branch, so the foreign commit becomes
  // visible only after this fetch. One commit on each side then gives 1 and 1.
  repo.git({"fetch", "-q", "origin"});
  auto s = read_status(repo.path());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->upstream, "origin/main");
  EXPECT_EQ(s->ahead, 1);
  EXPECT_EQ(s->behind, 1);
}

TEST(ReadStatus, DetachedHeadAndOutsideARepository) {
  TempRepo repo;
  const std::string head = repo.commit_file("a.txt", "a", "first");
  repo.git({"checkout", "-q", "--detach"});
  auto s = read_status(repo.path());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->detached);
  EXPECT_EQ(s->branch, std::nullopt);
  // The commit is still reported when no branch is checked out.
  EXPECT_EQ(s->oid, head);

  test::TempDir plain;
  auto outside = read_status(plain.path());
  ASSERT_FALSE(outside);
  // Has a kind of its own, so callers can tell a folder without a repository from other git
  // failures.
  EXPECT_EQ(outside.error().kind(), GitErrorKind::not_a_repo);
}

TEST(StatusHandler, AnswersTheRecord) {
  TempRepo repo;
  repo.write("new.txt", "x");
  Reply reply = call_command(CommandArgs("get_status", Json{{"repoPath", repo.path()}}));
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value["untracked"].dump(), R"([{"path":"new.txt","status":"?","orig_path":null}])");
  // A number in place of the path must fail while the arguments are read.
  EXPECT_FALSE(call_command(CommandArgs("get_status", Json{{"repoPath", 1}})).ok);
}

}  // namespace
}  // namespace bw
