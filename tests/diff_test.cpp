/*
 * Checks what get_diff and get_file_versions return for one path, using repositories whose
 * settings, file names and contents are picked to lead git astray. get_diff gives patch text for
 * the work tree or the index, while get_file_versions gives the two sides whole, or a binary flag
 * with both sides blank. Most expectations are literal texts, but the main patch is compared with
 * one made by git under neutral options. The UTF-8 check is tested on raw bytes, and the last test
 * pins the JSON form of the replies.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/diff.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempRepo;

// Builds an expected result. Texts holding a NUL must come in as std::string with an explicit
// length, since a plain literal would stop at the NUL.
FileVersions versions(std::string old_text, std::string new_text, bool binary = false) {
  return {std::move(old_text), std::move(new_text), binary};
}

TEST(GetDiff, WorkTreeAndIndexPatchesIgnoreUserSettings) {
  TempRepo repo;
  // Ties .txt files to the "upper" driver, so that the textconv set below would really apply and
  // put upper-case text in the patch.
  repo.write(".gitattributes", "*.txt diff=upper\n");
  repo.commit_file("[ab].txt", "one\n", "base");
  // Read as a glob, [ab].txt also matches a.txt. Both files are changed later, so a pathspec not
  // taken literally would add a second file to the patch.
  repo.commit_file("a.txt", "one\n", "neighbour");
  // Each of these can alter what a plain git diff prints or does: the a/ and b/ prefixes, colour
  // codes, an outside diff program, converted text or relative paths.
  for (auto [key, value] : {std::pair{"diff.noprefix", "true"},
                            {"diff.mnemonicPrefix", "true"},
                            {"color.ui", "always"},
                            {"diff.external", "false"},
                            {"diff.upper.textconv", "tr a-z A-Z <"},
                            {"diff.relative", "true"}})
    repo.git({"config", key, value});
  repo.write("[ab].txt", "one\ntwo\n");
  repo.write("a.txt", "changed\n");

  auto unstaged = get_diff(repo.path(), "[ab].txt", false);
  ASSERT_TRUE(unstaged) << git_error_message(unstaged.error());
  // The reference patch switches the settings off one by one and must match byte for byte.
  EXPECT_EQ(*unstaged, repo.git({"-c", "diff.noprefix=false", "-c", "diff.mnemonicPrefix=false", "-c", "color.ui=never",
                                 "diff", "--no-ext-diff", "--no-textconv", "--", ":(literal)[ab].txt"}));
  EXPECT_NE(unstaged->find("--- a/[ab].txt\n+++ b/[ab].txt\n"), std::string::npos) << *unstaged;
  EXPECT_NE(unstaged->find("\n+two\n"), std::string::npos) << *unstaged;
  EXPECT_EQ(unstaged->find("a.txt b/a.txt"), std::string::npos) << "the pattern matched a.txt";

  // The index still equals HEAD here, and no difference is a success with empty text, not an
  // error.
  auto nothing_staged = get_diff(repo.path(), "[ab].txt", true);
  ASSERT_TRUE(nothing_staged);
  EXPECT_EQ(*nothing_staged, "");
  repo.git({"add", "--", "[ab].txt"});
  auto staged = get_diff(repo.path(), "[ab].txt", true);
  ASSERT_TRUE(staged);
  // Adding the file moves the same change from work tree against index to index against HEAD, so
  // the patch stays identical.
  EXPECT_EQ(*staged, *unstaged);

  repo.write("new.txt", "untracked\n");
  auto untracked = get_diff(repo.path(), "new.txt", false);
  ASSERT_TRUE(untracked);
  // git diff does not report untracked files, so the patch is empty.
  EXPECT_EQ(*untracked, "");

  auto outside = get_diff(repo.path(), "../x", false);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), GitError::parse("paths must stay inside the repository"));
}

TEST(GetFileVersions, SidesBySection) {
  TempRepo repo;
  repo.commit_file("mod.txt", "old\n", "base");
  repo.commit_file("gone.txt", "was here\n", "gone");
  repo.commit_file("bin.dat", std::string("a\0b", 3), "binary");
  // A file whose name reads like a stage number: the index entry of "foo"
  // must not be taken for it.
  repo.commit_file("foo", "foo text\n", "foo");
  // Git reads ":1:foo" as stage 1 of foo, which is what this file's plain index name would look
  // like.
  repo.commit_file("1:foo", "colon text\n", "colon");
  repo.write("mod.txt", "new\r\nlines\n");
  // Removed from the work tree only; the index keeps its entry, which supplies the old side.
  fs::remove(repo / "gone.txt");
  repo.write("added.txt", "in the index\n");
  repo.git({"add", "--", "added.txt"});
  repo.write("added.txt", "in the work tree\n");
  repo.write("bin.dat", std::string("a\0c", 3));
  repo.git({"add", "--", "bin.dat"});
  repo.write("fresh.txt", "untracked\n");
  // A lone E9 byte is not valid UTF-8, so this file counts as binary although it holds no NUL.
  repo.write("latin1.txt", "caf\xE9\n");
  repo.write("nul.txt", std::string("x\0y", 3));
  fs::create_directories(repo / "folder");
  test::TempDir outside;
  test::write_file(outside / "secret.txt", "outside\n");
  // The link leads out of the repository, so the text behind it must not be returned. The dangling
  // link has nothing to read and gives two empty sides without the flag.
  fs::create_symlink(outside / "secret.txt", repo / "out-link");
  fs::create_symlink(repo / "missing-target", repo / "dangling");

  // The mode picks the pair: unstaged is index against work tree, staged is HEAD against index,
  // untracked is nothing against work tree. For added.txt, absent from HEAD, staged gives "" and
  // "in the index\n", while unstaged starts from that index text. A side that does not exist is
  // empty.
  struct Case {
    std::string path;
    std::string mode;
    FileVersions want;
  } cases[] = {
      {"mod.txt", "unstaged", versions("old\n", "new\r\nlines\n")},
      {"gone.txt", "unstaged", versions("was here\n", "")},
      {"added.txt", "unstaged", versions("in the index\n", "in the work tree\n")},
      {"added.txt", "staged", versions("", "in the index\n")},
      {"mod.txt", "staged", versions("old\n", "old\n")},
      {"bin.dat", "staged", versions(std::string("a\0b", 3), std::string("a\0c", 3))},
      {"bin.dat", "unstaged", versions("", "", true)},
      {"1:foo", "staged", versions("colon text\n", "colon text\n")},
      {"1:foo", "unstaged", versions("colon text\n", "colon text\n")},
      {"fresh.txt", "untracked", versions("", "untracked\n")},
      {"latin1.txt", "untracked", versions("", "", true)},
      {"nul.txt", "untracked", versions("", "", true)},
      {"folder", "untracked", versions("", "", true)},
      {"out-link", "untracked", versions("", "", true)},
      {"dangling", "untracked", versions("", "")},
      {"never-existed.txt", "unstaged", versions("", "")},
  };
  for (const auto& c : cases) {
    auto got = get_file_versions(repo.path(), c.path, c.mode);
    ASSERT_TRUE(got) << c.path << " " << git_error_message(got.error());
    EXPECT_EQ(*got, c.want) << c.path << " as " << c.mode;
  }

  // Modes match exactly, case included, and the error repeats the mode as it was sent.
  for (std::string mode : {"Staged", "", "committed"}) {
    auto bad = get_file_versions(repo.path(), "mod.txt", mode);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), GitError::parse("unknown diff mode: " + mode));
  }
  auto escaping = get_file_versions(repo.path(), "../secret.txt", "unstaged");
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error(), GitError::parse("paths must stay inside the repository"));
}

TEST(GetFileVersions, FilesNamedLikeRevisionsAreNotRevisions) {
  // "HEAD:a.txt" and "HEAD" as files would make an open-ended `git show`
  // ambiguous and both sides come back empty.
  TempRepo repo;
  repo.commit_file("a.txt", "old\n", "first");
  repo.commit_file("HEAD:a.txt", "decoy\n", "second");
  repo.commit_file("HEAD", "decoy\n", "third");
  // Both sides differ from the decoy text and from each other, so reading the wrong object shows
  // up.
  repo.write("a.txt", "new\n");
  repo.git({"add", "a.txt"});
  auto staged = get_file_versions(repo.path(), "a.txt", "staged");
  ASSERT_TRUE(staged) << git_error_message(staged.error());
  EXPECT_EQ(staged->old_text, "old\n");
  EXPECT_EQ(staged->new_text, "new\n");
}

TEST(GetFileVersions, ConflictedFileHasNoIndexText) {
  TempRepo repo;
  // A non-zero exit means the merge stopped. The index then holds the file only as conflict
  // stages, with no ordinary entry to serve as the old side, while the work tree has the marked-up
  // text.
  EXPECT_NE(repo.merge_conflict("both.txt", "mine\n", "other\n"), 0);

  auto got = get_file_versions(repo.path(), "both.txt", "unstaged");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->old_text, "");
  EXPECT_NE(got->new_text.find("<<<<<<< HEAD\nmine\n=======\nother\n>>>>>>> other\n"), std::string::npos)
      << got->new_text;
  EXPECT_FALSE(got->binary);
}

TEST(Utf8Check, AcceptsTextRefusesEverythingElse) {
  // The accepted multi-byte row has sequences of two, three and four bytes. Among the refused, C0
  // AF spells U+002F in two bytes where one is enough, F4 90 80 80 would be U+110000, one past the
  // limit, and E2 announces three bytes but only two are there.
  struct Case {
    std::string bytes;
    bool text;
  } cases[] = {
      {"", true},
      {"plain\n", true},
      {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {std::string("a\0b", 3), false},
      {"\xE9", false},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE2\x82", false},          // cut short
  };
  // PrintToString escapes the bytes, so a failing row stays readable.
  for (const auto& c : cases) EXPECT_EQ(is_nul_free_utf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(DiffHandlers, AnswerTextAndRecord) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "2\n");
  Reply diff =
      call_command(CommandArgs("get_diff", Json{{"repoPath", repo.path()}, {"path", "a.txt"}, {"staged", false}}));
  ASSERT_TRUE(diff.ok);
  EXPECT_NE(diff.value.get<std::string>().find("+2"), std::string::npos);

  Reply versions = call_command(
      CommandArgs("get_file_versions", Json{{"repoPath", repo.path()}, {"path", "a.txt"}, {"mode", "unstaged"}}));
  ASSERT_TRUE(versions.ok);
  // Comparing the dumped text pins the key names and their order as well as the values.
  EXPECT_EQ(versions.value.dump(), R"({"old":"1\n","new":"2\n","binary":false})");

  Reply bad =
      call_command(CommandArgs("get_file_versions", Json{{"repoPath", repo.path()}, {"path", "a.txt"}, {"mode", "x"}}));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value["kind"], "parse");
}

}  // namespace
}  // namespace bw
