#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/dispatch.hpp"
#include "core/git/commit_files.hpp"
#include "core/git/compare.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

using test::TempRepo;
using Files = std::vector<FileEntry>;

std::string captured(const std::string& name) {
  namespace fs = std::filesystem;
  return test::read_file((fs::path(__FILE__).parent_path() / "data/commits" / name).string());
}

FileEntry entry(std::string path, std::string status, std::optional<std::string> orig = std::nullopt) {
  return {std::move(path), std::move(status), std::move(orig)};
}

const DiffFile* by_path(const std::vector<DiffFile>& files, std::string_view path) {
  for (const auto& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

// A root commit, then a commit with a move, a binary file, names with a
// space, a tab and non-ASCII letters; then a merge of a side branch.
struct HistoryRepo {
  TempRepo repo;
  std::string root, change, merge;
  const std::string tab_name = "tab\there.txt";

  HistoryRepo() {
    repo.write("a.txt", "one\n");
    repo.write("my file.txt", "spaced\n");
    repo.write("moved.txt", "old\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "root"});
    root = head();
    repo.write("a.txt", "one\ntwo\n");
    repo.write(tab_name, "tabbed\n");
    repo.write("blob.bin", std::string("\0\1\2binary", 9));
    repo.write("my file.txt", "spaced\nmore\n");
    repo.write("\xC3\xBC.txt", "u\n");
    repo.git({"mv", "moved.txt", "renamed.txt"});
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "change"});
    change = head();
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("side.txt", "side\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("main.txt", "main\n", "main");
    repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
    merge = head();
  }
  std::string head() const {
    std::string h = repo.git({"rev-parse", "HEAD"});
    h.pop_back();
    return h;
  }
};

// --- parsers on captured output --------------------------------------------

TEST(ParseCommitFiles, CapturedRecords) {
  EXPECT_EQ(parse_commit_files(captured("commit-root.bin")),
            (Files{entry("a.txt", "A"), entry("moved.txt", "A"), entry("my file.txt", "A")}));
  // Without rename detection a move is a deletion and an addition.
  EXPECT_EQ(parse_commit_files(captured("commit-change.bin")),
            (Files{entry("a.txt", "M"), entry("blob.bin", "A"), entry("moved.txt", "D"), entry("my file.txt", "M"),
                   entry("renamed.txt", "A"), entry("signs.txt", "A"), entry("tab\there.txt", "A"),
                   entry("\xC3\xBCn\xC3\xAF.txt", "A")}));
  // Two-path records keep the letter alone and the source as orig_path.
  Files renames = parse_commit_files(captured("commit-renames.bin"));
  ASSERT_EQ(renames.size(), 7u);
  EXPECT_EQ(renames[3], entry("renamed.txt", "R", "moved.txt"));
  EXPECT_EQ(renames[4], entry("signs.txt", "A"));
}

TEST(ParseCommitFiles, CutAndOddRecords) {
  const std::string z(1, '\0');
  struct Case {
    std::string output;
    Files want;
  };
  const Case cases[] = {
      {"", {}},
      {"M" + z, {}},                                                   // a letter without its path
      {"M" + z + "a" + z + "R90" + z + "old" + z, {entry("a", "M")}},  // a rename cut short
      {"C75" + z + "src" + z + "dst" + z, {entry("dst", "C", "src")}},
      {z + "a" + z, {entry("a", "M")}},  // an empty status token reads as "M"
      {"A" + z + "no final nul", {entry("no final nul", "A")}},
      // A status that is not ASCII keeps its whole first character.
      {"\xEF\xBF\xBDx" + z + "odd" + z, {entry("odd", "\xEF\xBF\xBD")}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_commit_files(c.output), c.want) << c.output;
}

TEST(SplitPatch, CapturedComparison) {
  auto names = parse_raw_names(captured("compare-raw.bin"));
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[0], (ChangedName{"a.txt", 'T'}));
  EXPECT_EQ(names[3], (ChangedName{"renamed.txt", 'R'}));

  auto files = split_patch(captured("compare-patch.bin"), names);
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "blob.bin", "my file.txt", "renamed.txt", "signs.txt",
                                             "tab\there.txt", "\xC3\xBCn\xC3\xAF.txt"}));

  // The type change: git writes a deletion and a creation; one file holds both.
  EXPECT_EQ(files[0].additions, 1);
  EXPECT_EQ(files[0].deletions, 1);
  EXPECT_TRUE(files[0].patch.starts_with("diff --git a/a.txt b/a.txt\ndeleted file mode"));
  EXPECT_NE(files[0].patch.find("new file mode 120000"), std::string::npos);

  EXPECT_EQ(files[1].additions, 0);
  EXPECT_NE(files[1].patch.find("Binary files /dev/null and b/blob.bin differ\n"), std::string::npos);
  // The "+++ b/my file.txt" line ends in a tab; the name list does not.
  EXPECT_EQ(files[2].additions, 1);
  EXPECT_EQ(files[2].deletions, 0);
  EXPECT_EQ(files[3].additions + files[3].deletions, 0);
  EXPECT_TRUE(files[3].patch.ends_with("rename to renamed.txt\n"));
  // Added lines that begin with "++" or "--" are counted.
  EXPECT_EQ(files[4].additions, 3);

  // The pieces are the whole patch, in order.
  std::string joined;
  for (const auto& f : files) joined += f.patch;
  EXPECT_EQ(joined, captured("compare-patch.bin"));
}

TEST(SplitPatch, HeadersBeyondTheNameList) {
  const std::string patch =
      "leading noise\n"
      "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n"
      "diff --git a/gone b/gone\ndeleted file mode 100644\n--- a/gone\n+++ /dev/null\n@@ -1 +0,0 @@\n-bye";
  auto files = split_patch(patch, {{"x", 'M'}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], (DiffFile{"x", 1, 1, "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n"}));
  EXPECT_EQ(files[1].path, "gone");  // from the header's last " b/"
  EXPECT_EQ(files[1].deletions, 1);
  EXPECT_TRUE(files[1].patch.ends_with("-bye\n"));

  auto none = split_patch("diff --git nothing here\n", {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].path, "");
  EXPECT_TRUE(split_patch("", {}).empty());
  EXPECT_TRUE(split_patch("diff --git", {}).empty());  // too short to start a file
}

TEST(ParseRawNames, CutRecords) {
  const std::string z(1, '\0');
  const std::string head = ":100644 100644 1111111 2222222 ";
  struct Case {
    std::string records;
    std::vector<ChangedName> want;
  } cases[] = {
      {"", {}},
      {head + "M" + z + "a" + z + head + "R100" + z + "old" + z + "new" + z, {{"a", 'M'}, {"new", 'R'}}},
      {head + "C50" + z + "a" + z + "b" + z, {{"b", 'C'}}},
      {head + "M" + z + "a" + z + head + "R100" + z + "old" + z, {{"a", 'M'}}},  // a rename cut short
      // The empty record ends them; what follows is the patch.
      {head + "A" + z + "a b" + z + z + ":not a record" + z + "x" + z, {{"a b", 'A'}}},
      {head + "M" + z + "a" + z + "diff --git a/a b/a\n", {{"a", 'M'}}},
      {":" + z + "odd" + z, {{"odd", 'M'}}},  // a head without a status reads as "M"
  };
  for (const auto& c : cases) EXPECT_EQ(parse_raw_names(c.records), c.want) << testing::PrintToString(c.records);
}

// Git's output arrives in pieces of any size: a piece may end inside a
// record, a line or a multi-byte character, and the answer stays the same.
TEST(CompareReader, PiecesOfAnySizeReadAsTheWhole) {
  const std::string output = captured("compare-raw.bin");
  auto read = [&](std::size_t piece) {
    std::vector<DiffFile> files;
    CompareReader reader([&](DiffFile& f) { files.push_back(f); });
    for (std::size_t at = 0; at < output.size(); at += piece) reader.feed(std::string_view(output).substr(at, piece));
    reader.finish();
    return files;
  };
  const auto whole = read(output.size());
  ASSERT_EQ(whole.size(), 7u);
  EXPECT_EQ(whole, split_patch(captured("compare-patch.bin"), parse_raw_names(output)));
  for (std::size_t piece : {1u, 2u, 3u, 7u, 64u, 1000u}) EXPECT_EQ(read(piece), whole) << piece;

  // Nothing changed: no output at all.
  std::size_t none = 0;
  CompareReader empty([&](DiffFile&) { ++none; });
  empty.finish();
  EXPECT_EQ(none, 0u);
}

// --- against real git --------------------------------------------------------

TEST(CommitFiles, RootChangeAndMerge) {
  HistoryRepo h;
  auto root = commit_files(h.repo.path(), h.root);
  ASSERT_TRUE(root) << git_error_message(root.error());
  EXPECT_EQ(*root, (Files{entry("a.txt", "A"), entry("moved.txt", "A"), entry("my file.txt", "A")}));

  // A rename configured on does not turn the move into one record.
  h.repo.git({"config", "diff.renames", "true"});
  auto change = commit_files(h.repo.path(), h.change);
  ASSERT_TRUE(change) << git_error_message(change.error());
  EXPECT_EQ(*change,
            (Files{entry("a.txt", "M"), entry("blob.bin", "A"), entry("moved.txt", "D"), entry("my file.txt", "M"),
                   entry("renamed.txt", "A"), entry(h.tab_name, "A"), entry("\xC3\xBC.txt", "A")}));

  auto merge = commit_files(h.repo.path(), h.merge);
  ASSERT_TRUE(merge) << git_error_message(merge.error());
  EXPECT_TRUE(merge->empty());
}

TEST(CommitFiles, RefusalsAndUnknownHash) {
  HistoryRepo h;
  // A file named like the revision is not taken for a path.
  h.repo.write(h.change, "x\n");
  auto named = commit_files(h.repo.path(), h.change);
  ASSERT_TRUE(named) << git_error_message(named.error());
  EXPECT_EQ(named->size(), 7u);

  for (const std::string hash : {"-p", "--output=/tmp/bw-x", "-"}) {
    auto refused = commit_files(h.repo.path(), hash);
    ASSERT_FALSE(refused) << hash;
    EXPECT_EQ(refused.error().kind(), GitErrorKind::parse);
    auto diff = commit_file_diff(h.repo.path(), hash, "a.txt");
    ASSERT_FALSE(diff) << hash;
    EXPECT_EQ(diff.error().kind(), GitErrorKind::parse);
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/bw-x"));
  auto unknown = commit_files(h.repo.path(), "0123456789abcdef0123456789abcdef01234567");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), GitErrorKind::git);
}

TEST(CommitFileDiff, PatchesOfOneFile) {
  HistoryRepo h;
  auto added = commit_file_diff(h.repo.path(), h.root, "my file.txt");
  ASSERT_TRUE(added) << git_error_message(added.error());
  EXPECT_NE(added->find("new file mode 100644"), std::string::npos);
  EXPECT_NE(added->find("+spaced\n"), std::string::npos);

  auto binary = commit_file_diff(h.repo.path(), h.change, "blob.bin");
  ASSERT_TRUE(binary);
  EXPECT_NE(binary->find("Binary files /dev/null and b/blob.bin differ"), std::string::npos);

  auto tabbed = commit_file_diff(h.repo.path(), h.change, h.tab_name);
  ASSERT_TRUE(tabbed);
  EXPECT_NE(tabbed->find("+tabbed\n"), std::string::npos);
  // Only that file, and the user's prefix settings change nothing.
  h.repo.git({"config", "diff.noprefix", "true"});
  auto modified = commit_file_diff(h.repo.path(), h.change, "a.txt");
  ASSERT_TRUE(modified);
  EXPECT_TRUE(modified->starts_with("diff --git a/a.txt b/a.txt\n")) << *modified;
  EXPECT_EQ(modified->find("blob.bin"), std::string::npos);

  // A pattern is a literal name: no file of that name, no patch.
  auto pattern = commit_file_diff(h.repo.path(), h.change, "*.txt");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(*pattern, "");
  auto untouched = commit_file_diff(h.repo.path(), h.change, "main.txt");
  ASSERT_TRUE(untouched);
  EXPECT_EQ(*untouched, "");
  auto unknown = commit_file_diff(h.repo.path(), "0123456789abcdef0123456789abcdef01234567", "a.txt");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, "");

  for (const std::string path : {"../outside", "/etc/passwd", "", "a/../../b"}) {
    auto bad = commit_file_diff(h.repo.path(), h.change, path);
    ASSERT_FALSE(bad) << path;
    EXPECT_EQ(bad.error().kind(), GitErrorKind::parse) << path;
  }
}

TEST(CompareRefs, BranchesFileByFile) {
  TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.write("my file.txt", "spaced\n");
  repo.write("moved.txt", "same content for a pure rename\n");
  repo.write("doomed.txt", "--minus\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "base"});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.write("my file.txt", "spaced\n++more\n");
  repo.write("tab\there.txt", "tabbed\n");
  repo.write("blob.bin", std::string("\0\1binary", 8));
  repo.git({"mv", "moved.txt", "renamed.txt"});
  repo.git({"rm", "-q", "doomed.txt"});
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "topic work"});
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("a.txt", "main moved on\n", "main only");
  // A work-tree file named like the range is not read as a path.
  repo.write("main...topic", "x\n");

  auto files = compare_refs(repo.path(), "main", "topic");
  ASSERT_TRUE(files) << git_error_message(files.error());
  ASSERT_EQ(files->size(), 5u);
  EXPECT_EQ(by_path(*files, "a.txt"), nullptr);  // main's own change is not the target's

  const DiffFile* spaced = by_path(*files, "my file.txt");
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(spaced->additions, 1);
  EXPECT_EQ(spaced->deletions, 0);
  ASSERT_NE(by_path(*files, "tab\there.txt"), nullptr);
  const DiffFile* blob = by_path(*files, "blob.bin");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->additions + blob->deletions, 0);
  EXPECT_NE(blob->patch.find("Binary files"), std::string::npos);
  const DiffFile* renamed = by_path(*files, "renamed.txt");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->additions + renamed->deletions, 0);
  EXPECT_NE(renamed->patch.find("rename from moved.txt"), std::string::npos);
  const DiffFile* doomed = by_path(*files, "doomed.txt");
  ASSERT_NE(doomed, nullptr);
  EXPECT_EQ(doomed->deletions, 1);

  // Reverse direction: main adds a.txt's change since the fork.
  auto back = compare_refs(repo.path(), "topic", "main");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].path, "a.txt");

  auto same = compare_refs(repo.path(), "main", "main");
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

// The command writes its answer file by file while git runs; it is the
// record writer's text of the same files, bytes that are no UTF-8 (in a
// name and in a patch) as U+FFFD in both.
TEST(CompareRefs, TheCommandsTextIsTheRecordWritersText) {
  TempRepo repo;
  repo.commit_file("a.txt", "one\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.write("caf\xE9.txt", "latin-1 caf\xE9\n");
  repo.write("a.txt", "one\n\"quoted\"\ttabbed\\\r\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "topic"});

  auto files = compare_refs(repo.path(), "main", "topic");
  ASSERT_TRUE(files) << git_error_message(files.error());
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[1].path, "caf\uFFFD.txt");
  EXPECT_NE((*files)[1].patch.find("+latin-1 caf\uFFFD\n"), std::string::npos);
  Reply reply =
      call_command(CommandArgs("compare_refs", Json{{"repoPath", repo.path()}, {"base", "main"}, {"target", "topic"}}));
  ASSERT_TRUE(reply.ok && reply.encoded);
  EXPECT_EQ(*reply.encoded, encode_json(*files));
  EXPECT_EQ(*reply.encoded, to_json(*files).dump());
}

TEST(CompareRefs, Failures) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "one");
  for (const std::string base : {"-p", "--output=/tmp/bw-y"}) {
    auto refused = compare_refs(repo.path(), base, "main");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), GitErrorKind::parse);
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/bw-y"));
  auto unknown = compare_refs(repo.path(), "main", "no-such-branch");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), GitErrorKind::git);

  // Two histories without a merge base.
  repo.git({"checkout", "-q", "--orphan", "alone"});
  repo.commit_file("b.txt", "2\n", "alone");
  auto unrelated = compare_refs(repo.path(), "main", "alone");
  ASSERT_FALSE(unrelated);
  EXPECT_EQ(unrelated.error().kind(), GitErrorKind::git);
}

TEST(HistoryHandlers, AnswerRecordsInFieldOrder) {
  HistoryRepo h;
  Json files = call_command(CommandArgs("commit_files", Json{{"repoPath", h.repo.path()}, {"hash", h.root}})).json();
  ASSERT_TRUE(files.is_array());
  EXPECT_EQ(files[0].dump(), R"({"path":"a.txt","status":"A","orig_path":null})");

  Reply diff = call_command(
      CommandArgs("commit_file_diff", Json{{"repoPath", h.repo.path()}, {"hash", h.root}, {"path", "a.txt"}}));
  ASSERT_TRUE(diff.ok);
  EXPECT_TRUE(diff.json().get<std::string>().starts_with("diff --git a/a.txt b/a.txt\n"));

  Reply compared = call_command(
      CommandArgs("compare_refs", Json{{"repoPath", h.repo.path()}, {"base", h.root}, {"target", "main"}}));
  ASSERT_TRUE(compared.ok);
  Json first = compared.json()[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "additions", "deletions", "patch"}));

  Reply refused =
      call_command(CommandArgs("compare_refs", Json{{"repoPath", h.repo.path()}, {"base", "-x"}, {"target", "main"}}));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.json()["kind"], "parse");
  Reply missing = call_command(CommandArgs("commit_file_diff", Json{{"repoPath", h.repo.path()}, {"hash", h.root}}));
  ASSERT_FALSE(missing.ok);
  EXPECT_TRUE(missing.json().is_string());

  for (const char* name : {"commit_files", "commit_file_diff", "compare_refs"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->handler, nullptr) << name;
  }
}

}  // namespace
}  // namespace bw
