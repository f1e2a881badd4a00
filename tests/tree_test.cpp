/*
 * Checks how git's tracked, untracked and ignored listings are merged with the parsed status into
 * one sorted list of files. The merge tests feed NUL-separated strings straight to
 * merge_tree_files, and one compares its result with the text that merge_tree_files_json writes
 * directly. The later tests read real temporary repositories through read_tree_files and the
 * list_tree command, where the listings and the status come from git.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/dispatch.hpp"
#include "core/git/files.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {

// Found by gtest through the argument's namespace, so file-local by `static`.
static void PrintTo(const TreeFile& f, std::ostream* os) {
  *os << "{" << f.path << ", " << f.status << (f.ignored ? ", ignored" : "") << (f.is_dir ? ", dir" : "") << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempRepo;

using Files = std::vector<TreeFile>;

TreeFile file(std::string path, std::string status) { return {std::move(path), std::move(status), false, false}; }
// An ignored entry has the status "clean"; only its flag tells it from an unchanged tracked file.
TreeFile ignored(std::string path, bool is_dir) { return {std::move(path), "clean", true, is_dir}; }

StatusResult with(std::vector<FileEntry> staged, std::vector<FileEntry> unstaged = {},
                  std::vector<FileEntry> untracked = {}, std::vector<FileEntry> conflicts = {}) {
  StatusResult s;
  s.staged = std::move(staged);
  s.unstaged = std::move(unstaged);
  s.untracked = std::move(untracked);
  s.conflicts = std::move(conflicts);
  return s;
}

// A conflict outranks a deletion, a deletion outranks M and T, and those outrank A and R. On a tie
// the staged letter stays, so M then T gives M, and T then M gives T.
TEST(MergeTreeFiles, LowestRankedLetterWins) {
  struct Case {
    const char* name;
    StatusResult status;
    std::string letter;
  } cases[] = {
      {"added then modified", with({{"f", "A", {}}}, {{"f", "M", {}}}), "M"},
      {"modified then deleted", with({{"f", "M", {}}}, {{"f", "D", {}}}), "D"},
      {"renamed then modified", with({{"f", "R", "old"}}, {{"f", "M", {}}}), "M"},
      {"equal rank keeps the staged letter", with({{"f", "M", {}}}, {{"f", "T", {}}}), "M"},
      {"type change first", with({{"f", "T", {}}}, {{"f", "M", {}}}), "T"},
      {"conflict beats all", with({{"f", "D", {}}}, {{"f", "D", {}}}, {}, {{"f", "A", {}}}), "U"},
      {"empty letter reads as M", with({{"f", "", {}}}), "M"},
      {"unknown letter", with({{"f", "X", {}}}), "X"},
  };
  for (const auto& c : cases) {
    // The s suffix keeps the NUL that ends the record; as a plain literal the string would stop
    // before it.
    Files files = merge_tree_files("f\0"s, "", "", c.status);
    ASSERT_EQ(files.size(), 1u) << c.name;
    EXPECT_EQ(files[0], file("f", c.letter)) << c.name;
  }
}

TEST(MergeTreeFiles, EachPathOnceSortedByBytes) {
  // The tracked listing names a conflicted path once per stage; a staged
  // deletion is in no listing but the status.
  StatusResult s = with({{"gone.txt", "D", {}}}, {}, {{"new.txt", "?", {}}}, {{"both.txt", "U", {}}});
  // "both.txt" comes in three times as tracked, once as ignored and once as a conflict, and must
  // leave as one "U" entry that is not ignored. "B.txt" sorts before "a.txt" because upper case
  // letters have the lower byte values.
  Files files = merge_tree_files("b.txt\0both.txt\0both.txt\0both.txt\0B.txt\0a/x\0"s, "new.txt\0"s,
                                 "build/\0a.txt\0both.txt\0"s, s);
  EXPECT_EQ(files, (Files{file("B.txt", "clean"), ignored("a.txt", false), file("a/x", "clean"), file("b.txt", "clean"),
                          file("both.txt", "U"), ignored("build", true), file("gone.txt", "D"), file("new.txt", "?")}));
}

TEST(MergeTreeFiles, NestedRepositoryIsOneFolder) {
  // Status and listing both write the folder with a trailing slash, which is dropped from the path
  // and kept as is_dir.
  StatusResult s = with({}, {}, {{"nested/", "?", {}}});
  Files files = merge_tree_files("top.txt\0"s, "nested/\0"s, "", s);
  EXPECT_EQ(files, (Files{{"nested", "?", false, true}, file("top.txt", "clean")}));
}

TEST(MergeTreeFiles, PrefixSortsFirstAndDotBeforeSlash) {
  // The byte of "." is 0x2E and that of "/" is 0x2F, so "a.b" precedes "a/b" although a
  // folder-first order would reverse them.
  Files files = merge_tree_files("a/b\0a.b\0a\0"s, "", "", StatusResult{});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "a");
  EXPECT_EQ(files[1].path, "a.b");
  EXPECT_EQ(files[2].path, "a/b");
}

TEST(MergeTreeFiles, ListingsOutOfOrderGiveTheSameResult) {
  // Git prints sorted listings, but a dropped trailing "/" moves an entry
  // ("x/" sorts after "x.txt", "x" before it); the first of equal paths
  // keeps its kind.
  StatusResult s = with({{"z", "M", {}}, {"b.txt", "A", {}}}, {{"b.txt", "D", {}}}, {{"x/", "?", {}}});
  // "x/" comes before "x", so the single entry "x" is a folder. "x.txt" is listed as untracked but
  // has no status entry, which leaves it "clean".
  Files files = merge_tree_files("z\0b.txt\0a\0"s, "x.txt\0x/\0x\0"s, "y.o\0y/\0"s, s);
  EXPECT_EQ(files, (Files{file("a", "clean"),
                          file("b.txt", "D"),
                          {"x", "?", false, true},
                          file("x.txt", "clean"),
                          ignored("y", true),
                          ignored("y.o", false),
                          file("z", "M")}));
}

TEST(MergeTreeFiles, NonAsciiStatusLetterStaysWhole) {
  // A malformed record whose code is a replacement character (the runner's
  // lossy decoding of a stray byte): the letter must not be cut to one byte.
  StatusResult s = parse_status("2 \uFFFD        e\0"s);
  // The listings are empty, so the one entry is made from the status alone.
  Files files = merge_tree_files("", "", "", s);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].status, "\uFFFD");
  // Dumping throws on invalid UTF-8, so a letter cut to its first byte would fail here.
  EXPECT_NO_THROW((void)to_json(files).dump());

  Files tracked = merge_tree_files("f\0"s, "", "", with({{"f", "\u00e9", {}}}, {{"f", "\uFFFD", {}}}));
  EXPECT_EQ(tracked, (Files{file("f", "\u00e9")}));
}

TEST(MergeTreeFiles, JsonTextIsTheListsDump) {
  // Large listings with odd names, in git's order and out of it, with
  // every kind of status entry.
  std::string tracked, untracked, ignored_listing, shuffled;
  StatusResult s;
  const char* odd[] = {"plain",
                       "sp ace",
                       "q\"uote",
                       "back\\slash",
                       "tab\t",
                       "\x01"
                       "ctl",
                       "\u00fc\u00f1",
                       "\U0001F642"};
  // Thirty folders of a hundred files: i = 250 gives "d1002/q\"uote1250". At i = 0 every condition
  // holds, so that path is repeated, staged and unstaged at once.
  for (int i = 0; i < 3000; ++i) {
    std::string path = "d" + std::to_string(1000 + i / 100) + "/" + odd[i % 8] + std::to_string(1000 + i);
    // The NUL is added as a char, since appending the literal "\0" would add nothing.
    tracked += path + '\0';
    if (i % 5 == 0) tracked += path + '\0';  // a conflict's stages
    if (i % 7 == 0) s.unstaged.push_back({path, "M", {}});
    if (i % 11 == 0) s.staged.push_back({path, i % 2 ? "A" : "\uFFFD", {}});
    if (i % 13 == 0) untracked += path + ".new" + '\0';
    if (i % 17 == 0) ignored_listing += path + ".o/" + '\0';
    // Putting each path in front reverses the order; the repeats are left out.
    shuffled = path + '\0' + shuffled;
  }
  // This is the path of i = 0, which now has a conflict besides its staged and unstaged entries.
  s.conflicts.push_back({"d1000/plain1000", "U", {}});
  s.staged.push_back({"only/in/status", "D", {}});
  for (const auto& t : {tracked, shuffled}) {
    Files files = merge_tree_files(t, untracked, ignored_listing, s);
    // Repeats merge away, leaving 3000 tracked paths, 231 ending in ".new", 177 in ".o" and the
    // one known only to the status: 3409.
    EXPECT_GT(files.size(), 3000u);
    EXPECT_EQ(merge_tree_files_json(t, untracked, ignored_listing, s), to_json(files).dump());
  }
  EXPECT_EQ(merge_tree_files_json("", "", "", StatusResult{}), "[]");
}

TEST(ReadTreeFiles, RealRepositoryWithEveryKindOfEntry) {
  TempRepo repo;
  repo.commit_file(".gitignore", "build/\n*.log\n", "ignore");
  repo.commit_file("src/main.c", "int main;", "main");
  repo.commit_file("src/old.c", "old", "old");
  repo.commit_file("doomed.txt", "d", "doomed");
  // The deletion is staged, so the path is gone from index and disk and only the status still
  // names it.
  repo.git({"rm", "-q", "doomed.txt"});
  repo.write("src/main.c", "int main(void);");
  repo.write("src/new file ü.c", "new");
  repo.write("src/debug.log", "log");
  repo.write("build/out/bin.o", "o");
  // Git does not report empty folders, so this one must be missing from the result.
  fs::create_directories(repo / "empty");
  // The nested repository has no commit, yet it must show as one untracked folder, without its
  // "inner.txt".
  ASSERT_TRUE(run_git(repo.path(), {"init", "-q", "nested"}, GitAccess::change));
  test::write_file(repo / "nested/inner.txt", "i");

  auto files = read_tree_files(repo.path());
  ASSERT_TRUE(files) << git_error_message(files.error());
  EXPECT_EQ(*files, (Files{file(".gitignore", "clean"),
                           ignored("build", true),
                           file("doomed.txt", "D"),
                           {"nested", "?", false, true},
                           ignored("src/debug.log", false),
                           file("src/main.c", "M"),
                           file("src/new file ü.c", "?"),
                           file("src/old.c", "clean")}));
  auto json = read_tree_files_json(repo.path());
  ASSERT_TRUE(json);
  // The JSON comes from a second read, comparable because nothing changed in between.
  EXPECT_EQ(*json, to_json(*files).dump());
}

TEST(ReadTreeFiles, EmptyRepositoryAndNoRepository) {
  // A repository without any commit is a success with an empty list, unlike a folder outside any
  // repository.
  TempRepo repo;
  auto files = read_tree_files(repo.path());
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());

  test::TempDir plain;
  auto outside = read_tree_files(plain.path());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind(), GitErrorKind::not_a_repo);
}

TEST(ReadTreeFiles, ConflictIsListedOnceAsU) {
  TempRepo repo;
  // Both sides change a file that exists in their common base, so the index holds it at three
  // stages and the tracked listing repeats it.
  repo.merge_conflict("c.txt", "main\n", "other\n");
  auto files = read_tree_files(repo.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (Files{file("c.txt", "U")}));
}

TEST(TreeHandler, AnswersTheArray) {
  TempRepo repo;
  repo.write("a.txt", "a");
  Reply reply = call_command(CommandArgs("list_tree", Json{{"repoPath", repo.path()}}));
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(encode_reply(reply).json, R"([{"path":"a.txt","status":"?","ignored":false,"is_dir":false}])");

  // The temporary folder lives until the end of this full expression, so it still exists while the
  // command runs.
  Reply outside = call_command(CommandArgs("list_tree", Json{{"repoPath", test::TempDir().path()}}));
  ASSERT_FALSE(outside.ok);
  // Position 0 means the reply starts with this kind; the text after it is left unchecked.
  EXPECT_EQ(encode_reply(outside).json.find(R"({"kind":"not_a_repo")"), 0u);
}

}  // namespace
}  // namespace bw
