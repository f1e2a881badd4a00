/*
 * Tests the commands that write, create, move, delete, copy and restore entries of a work tree, on
 * real temporary repositories. The tests compare file contents, link texts and git's status
 * afterwards, since an answer of "ok" alone proves little. Two helper structs hook into the
 * commands to swap a folder for a link midway, and snapshots of a folder outside show that nothing
 * there changed. For tracked entries a twin repository handled by git itself gives the expected
 * outcome. The last tests cover odd spellings, undecodable names, length limits and failed writes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>

#include "core/commands/dispatch.hpp"
#include "core/git/diff.hpp"
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/paths.hpp"
#include "core/git/staging.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::read_file;
using test::TempDir;
using test::TempRepo;

// Turns a result into one string, so that success and the exact refusal can be compared in the
// same tables. It is the bare error text, without the prefix of git_error_message.
std::string message_of(const GitResult<void>& r) { return r ? "ok" : r.error().text(); }
template <class T>
std::string message_of(const GitResult<T>& r) {
  return r ? "ok" : r.error().text();
}

// symlink_status looks at the link itself; fs::status would follow it and report the target's
// type.
bool is_link(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
// True for a dangling link as well, where fs::exists would follow the link and answer false.
bool exists_itself(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// Names in a folder, to show that nothing but the target changed.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  // One level only, and hidden entries count, so ".git" is part of the set for a repository's top
  // folder.
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Starts each test with two committed files and a clean status. The folder `outside` is a separate
// temporary folder, used as the target of links that lead out of the tree.
class FilesRepo : public ::testing::Test {
 protected:
  FilesRepo() {
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
  }
  std::string status() { return repo.git({"status", "--porcelain"}); }
  TempRepo repo;
  TempDir outside;
};

TEST_F(FilesRepo, WriteFileReplacesCreatesAndFollowsLinksInsideTheTree) {
  // An unusual mode on the old file shows whether a save that replaces the file carries the
  // permissions over.
  fs::permissions(repo / "a.txt", fs::perms(0755));
  fs::create_directories(repo / "sub");
  repo.write("real.txt", "old\n");
  fs::create_symlink("real.txt", repo / "link.txt");
  // Exactly the limit must still be saved; the refusal test below uses one byte more.
  std::string limit(SAVE_SIZE_LIMIT, 'x');

  EXPECT_EQ(message_of(write_file_atomically(repo.path(), "a.txt", "new\r\n")), "ok");
  // The CRLF line end must arrive unchanged, with no conversion on the way to the disk.
  EXPECT_EQ(read_file(repo / "a.txt"), "new\r\n");
  EXPECT_EQ(fs::status(repo / "a.txt").permissions() & fs::perms::mask, fs::perms(0755));

  EXPECT_EQ(message_of(write_file_atomically(repo.path(), "sub/Makefile", limit)), "ok");
  EXPECT_EQ(read_file(repo / "sub/Makefile"), limit);

  EXPECT_EQ(message_of(write_file_atomically(repo.path(), "link.txt", "through\n")), "ok");
  // The save goes to the link's target. Replacing the link itself would leave a plain file here
  // and the old text in real.txt.
  EXPECT_TRUE(is_link(repo / "link.txt"));
  EXPECT_EQ(read_file(repo / "real.txt"), "through\n");

  // No temporary sibling survives a save.
  for (const auto& name : names_in(repo.path())) EXPECT_EQ(name.find(std::string(kTempSuffix)), std::string::npos);
  for (const auto& name : names_in(repo / "sub")) EXPECT_EQ(name.find(std::string(kTempSuffix)), std::string::npos);
}

TEST_F(FilesRepo, WriteFileRefusalsChangeNothing) {
  fs::create_directories(outside / "dir");
  // Three links that lead where a save must not go: to an existing folder outside, to a file
  // outside that does not exist yet, and to the git folder under another name.
  fs::create_symlink(outside / "dir", repo / "out");
  fs::create_symlink(outside / "dir/f", repo / "out-file");
  fs::create_symlink(".git", repo / "gitlink");
  fs::create_directories(repo / "folder");
  // A ".git" below the top is refused too, and the ".GIT" row shows that the name is compared
  // without regard to case.
  fs::create_directories(repo / "sub/.git");
  // Used with "../escape" as well, where the answer is the size error: the size is checked before
  // the path is looked at.
  std::string too_large(SAVE_SIZE_LIMIT + 1, 'x');
  struct Case {
    std::string path;
    std::string content;
    std::string error;
  } cases[] = {
      {"out/f.txt", "x", "refusing to write outside the repository"},
      {"out-file", "x", "could not resolve destination folder: No such file or directory"},
      {".git/config", "x", "refusing to modify the .git directory"},
      {".git", "x", "refusing to modify the .git directory"},
      {".git/new-file", "x", "refusing to modify the .git directory"},
      {"sub/.git/HEAD", "x", "refusing to modify the .git directory"},
      {"sub/.GIT/config", "x", "refusing to modify the .git directory"},
      {"gitlink/config", "x", "refusing to modify the .git directory"},
      {"../x.txt", "x", "paths must stay inside the repository"},
      {"folder", "x", "that path is a folder"},
      {".", "x", "that path is a folder"},
      {"missing/f.txt", "x", "No such file or directory"},
      {"../escape", too_large, "file is too large to save"},
      {"a.txt", too_large, "file is too large to save"},
  };
  // Kept to compare afterwards, since a refusal that came after the write would still answer with
  // the right message.
  std::string config = read_file(repo / ".git/config");
  for (const auto& c : cases)
    EXPECT_EQ(message_of(write_file_atomically(repo.path(), c.path, c.content)), c.error) << c.path;
  EXPECT_EQ(read_file(repo / ".git/config"), config);
  EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
  // Also shows that the dangling "out-file" link did not get its missing target created.
  EXPECT_TRUE(fs::is_empty(outside / "dir"));
  // A save does not make missing parent folders; "missing/f.txt" fails and leaves no folder
  // behind.
  EXPECT_FALSE(fs::exists(repo / "missing"));
  EXPECT_EQ(names_in(repo / "sub/.git"), std::set<std::string>{});
}

TEST_F(FilesRepo, WriteFileNeverWritesThroughALinkNamedLikeItsTemporaryFile) {
  test::write_file(outside / "victim", "keep\n");
  // The link occupies the very name that a save of a.txt would pick first for its temporary file.
  // Opening that name and following the link would overwrite the victim.
  fs::create_symlink(outside / "victim", repo / ("a.txt"s + std::string(kTempSuffix)));
  repo.git({"add", "--", "a.txt.brimwater-tmp"});
  repo.git({"commit", "-q", "-m", "link"});

  EXPECT_EQ(message_of(write_file_atomically(repo.path(), "a.txt", "saved\n")), "ok");
  EXPECT_EQ(read_file(repo / "a.txt"), "saved\n");
  EXPECT_EQ(read_file(outside / "victim"), "keep\n");
  EXPECT_TRUE(is_link(repo / "a.txt.brimwater-tmp"));
  // The save took a name of its own, and removed it again.
  EXPECT_EQ(names_in(repo.path()), (std::set<std::string>{".git", "a.txt", "a.txt.brimwater-tmp", "b.txt"}));
}

TEST(WriteRoot, AFolderThatStoppedBeingAWorkTreeIsRefused) {
  TempRepo repo;
  // A repository without commits is accepted. This first save also shows that the folder was fine
  // before its ".git" goes away below.
  ASSERT_EQ(message_of(write_file_atomically(repo.path(), "a.txt", "1")), "ok");
  fs::create_directories(repo / "sub");
  // A sub-folder is not taken for its top: a save from there is refused.
  EXPECT_EQ(message_of(write_file_atomically(repo / "sub", "b.txt", "2")),
            "'" + repo / "sub" + "' is not the top folder of its work tree; that is '" + repo.path() + "'");
  // Checked in both places, because a save that silently moved up to the top folder would have
  // written b.txt there.
  EXPECT_FALSE(fs::exists(repo / "b.txt"));
  EXPECT_FALSE(fs::exists(repo / "sub/b.txt"));
  // The path is the same one that was accepted above, so an answer remembered from the first save
  // would wrongly let the second one through.
  fs::remove_all(repo / ".git");
  auto after = write_file_atomically(repo.path(), "a.txt", "changed");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind(), GitErrorKind::not_a_repo);
  EXPECT_EQ(read_file(repo / "a.txt"), "1");
}

TEST_F(FilesRepo, TrackedTestReadsPathsLiterally) {
  repo.commit_file("dir/x.txt", "x", "dir");
  // Read as a git wildcard, "[ab].txt" would match the tracked a.txt and b.txt and make this
  // untracked file look tracked.
  repo.write("[ab].txt", "untracked");
  TempDir plain;
  EXPECT_TRUE(path_is_tracked(repo.path(), "a.txt"));
  // A folder counts as tracked when git holds a file below it, as dir/x.txt here.
  EXPECT_TRUE(path_is_tracked(repo.path(), "dir"));
  EXPECT_FALSE(path_is_tracked(repo.path(), "[ab].txt"));
  EXPECT_FALSE(path_is_tracked(repo.path(), "*.txt"));
  // Outside a repository the answer is a plain false.
  EXPECT_FALSE(path_is_tracked(plain.path(), "a.txt"));
}

TEST_F(FilesRepo, CreateFileAndFolder) {
  // Creating a file through this link would make "nowhere". The name counts as taken, although
  // fs::exists would say that nothing is there.
  fs::create_symlink("nowhere", repo / "dangling");
  EXPECT_EQ(message_of(make_empty_file(repo.path(), "new.txt")), "ok");
  EXPECT_EQ(read_file(repo / "new.txt"), "");
  EXPECT_EQ(message_of(make_empty_file(repo.path(), "a.txt")), "'a.txt' already exists");
  EXPECT_EQ(message_of(make_empty_file(repo.path(), "dangling")), "'dangling' already exists");
  EXPECT_FALSE(exists_itself(repo / "nowhere"));
  // Creating a file needs its parent folder to exist, while make_folder below creates the whole
  // chain x/y/z.
  EXPECT_EQ(message_of(make_empty_file(repo.path(), "x/y/z.txt")), "No such file or directory");
  EXPECT_FALSE(fs::exists(repo / "x"));
  EXPECT_EQ(message_of(make_empty_file(repo.path(), "sub/.git/config")), "refusing to modify the .git directory");

  EXPECT_EQ(message_of(make_folder(repo.path(), "x/y/z")), "ok");
  EXPECT_TRUE(fs::is_directory(repo / "x/y/z"));
  EXPECT_EQ(message_of(make_folder(repo.path(), "x/y")), "'x/y' already exists");
  // The spelling is checked before existence: a.txt is there, yet the answer is about the "./"
  // part.
  EXPECT_EQ(message_of(make_folder(repo.path(), "./a.txt")),
            "'./a.txt' is not a valid name: it holds an empty or \".\" part");
  EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
}

TEST_F(FilesRepo, RenameGoesThroughGitForTrackedPathsAndMovesLinksAsLinks) {
  // The destination's missing parents are created, and the status must show a staged rename, not a
  // deletion beside an untracked file.
  EXPECT_EQ(message_of(move_path(repo.path(), "a.txt", "new/dir/a.txt")), "ok");
  EXPECT_EQ(read_file(repo / "new/dir/a.txt"), "a\n");
  EXPECT_EQ(status(), "R  a.txt -> new/dir/a.txt\n");

  // An untracked file has no index entry to move, so only the entry on disk changes its name.
  repo.write("u.txt", "u");
  EXPECT_EQ(message_of(move_path(repo.path(), "u.txt", "v.txt")), "ok");
  EXPECT_EQ(read_file(repo / "v.txt"), "u");

  // The link points to a folder, so a move that followed it would take the folder "target" away
  // and leave the link dangling.
  fs::create_directories(repo / "target");
  repo.write("target/inner", "i");
  fs::create_symlink("target", repo / "lnk");
  EXPECT_EQ(message_of(move_path(repo.path(), "lnk", "lnk2")), "ok");
  EXPECT_TRUE(is_link(repo / "lnk2"));
  EXPECT_FALSE(exists_itself(repo / "lnk"));
  EXPECT_EQ(read_file(repo / "target/inner"), "i");

  // These rows use what the steps above left behind: v.txt is the file moved from u.txt and is
  // still in the way.
  struct Case {
    std::string from, to, error;
  } cases[] = {
      {"b.txt", "v.txt", "'v.txt' already exists"},
      {"gone.txt", "w.txt", "'gone.txt' no longer exists"},
      {".", "elsewhere", "refusing to change the top folder of the work tree"},
      {"b.txt", ".", "refusing to change the top folder of the work tree"},
      {"b.txt", ".git/b.txt", "refusing to modify the .git directory"},
      {"b.txt", "../b.txt", "paths must stay inside the repository"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(move_path(repo.path(), c.from, c.to)), c.error) << c.from;
  // b.txt is the source of several refused moves and must still be in place.
  EXPECT_EQ(read_file(repo / "b.txt"), "b\n");
}

TEST_F(FilesRepo, DeleteRemovesTrackedThroughGitAndLinksAsLinks) {
  repo.commit_file("dir/t.txt", "t", "dir");
  repo.write(".gitignore", "*.log\n");
  // git's own removal would leave the ignored file and so the folder. The command removes both,
  // and the status then shows just the staged deletion.
  repo.write("dir/build.log", "ignored");
  EXPECT_EQ(message_of(remove_path(repo.path(), "dir")), "ok");
  EXPECT_FALSE(fs::exists(repo / "dir"));
  EXPECT_EQ(status(), "D  dir/t.txt\n?? .gitignore\n");

  // The wildcard reading of "[ab].txt" would match a.txt and b.txt.
  repo.write("[ab].txt", "u");
  EXPECT_EQ(message_of(remove_path(repo.path(), "[ab].txt")), "ok");
  EXPECT_FALSE(fs::exists(repo / "[ab].txt"));
  EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
  EXPECT_EQ(read_file(repo / "b.txt"), "b\n");

  // A link to a folder: the link goes, the folder and its files stay.
  test::write_file(outside / "keep/file", "k");
  fs::create_symlink(outside / "keep", repo / "out");
  // Added but not committed, so removing it must drop the index entry as well as the link, while
  // b.txt, its target, stays.
  fs::create_symlink("b.txt", repo / "tracked-link");
  repo.git({"add", "--", "tracked-link"});
  EXPECT_EQ(message_of(remove_path(repo.path(), "out")), "ok");
  EXPECT_EQ(message_of(remove_path(repo.path(), "tracked-link")), "ok");
  EXPECT_FALSE(exists_itself(repo / "out"));
  EXPECT_FALSE(exists_itself(repo / "tracked-link"));
  EXPECT_EQ(read_file(outside / "keep/file"), "k");
  EXPECT_EQ(read_file(repo / "b.txt"), "b\n");

  // The row "x/.git" is refused for its name although "x" does not exist, so that check comes
  // before the one for existence.
  struct Case {
    std::string path, error;
  } cases[] = {
      {".", "refusing to change the top folder of the work tree"},
      {"./", "refusing to change the top folder of the work tree"},
      {"gone", "'gone' no longer exists"},
      {".git", "refusing to modify the .git directory"},
      {"x/.git", "refusing to modify the .git directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(remove_path(repo.path(), c.path)), c.error) << c.path;
  EXPECT_TRUE(fs::exists(repo / ".git/HEAD"));
}

// The first copy has no number and later ones start at 2, placed before the last extension. A name
// that only starts with a dot has no extension, so ".gitignore" gets the words at its end. An
// empty last component, as in "a/b/", takes "copy" for its stem and gives "a/b/copy copy".
TEST(CopyCandidate, NamesTheSeries) {
  struct Case {
    const char* path;
    int n;
    const char* name;
  } cases[] = {
      {"src/main.rs", 1, "src/main copy.rs"},
      {"src/main.rs", 2, "src/main copy 2.rs"},
      {"assets", 1, "assets copy"},
      {"assets", 2, "assets copy 2"},
      {"archive.tar.gz", 1, "archive.tar copy.gz"},
      {"archive.tar.gz", 2, "archive.tar copy 2.gz"},
      {".gitignore", 1, ".gitignore copy"},
      {".gitignore", 499, ".gitignore copy 499"},
      {"name.", 1, "name copy."},
      {"a/b/", 1, "a/b/copy copy"},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_candidate(c.path, c.n), c.name) << c.path << " " << c.n;
}

TEST_F(FilesRepo, DuplicateCopiesContentLinksAsLinksAndTakesTheNextName) {
  repo.commit_file("src/main.rs", "fn main() {}\n", "rs");
  fs::permissions(repo / "src/main.rs", fs::perms(0750));
  // Takes "src/main copy.rs", so the call on the next line finds that name used and moves on to
  // number 2.
  EXPECT_EQ(message_of(copy_to_free_name(repo.path(), "src/main.rs")), "ok");
  EXPECT_EQ(*copy_to_free_name(repo.path(), "src/main.rs"), "src/main copy 2.rs");
  EXPECT_EQ(read_file(repo / "src/main copy.rs"), "fn main() {}\n");
  // The copy keeps the mode of the original, here 0750.
  EXPECT_EQ(fs::status(repo / "src/main copy.rs").permissions() & fs::perms::mask, fs::perms(0750));

  // A folder with untracked and ignored files, a link inside and a link out.
  repo.write(".gitignore", "*.log\n");
  repo.write("assets/x.log", "ignored");
  repo.write("assets/deep/u.txt", "untracked");
  // A relative link must keep its text "deep/u.txt". It then points into the copy, where an
  // absolute path would lead back to the original folder.
  fs::create_symlink("deep/u.txt", repo / "assets/rel-link");
  test::write_file(outside / "big/secret", "s");
  fs::create_symlink(outside / "big", repo / "assets/out-link");
  // Reading a pipe without a writer would block the copy. The pipe is left out and the rest of the
  // folder is still copied.
  ASSERT_EQ(::mkfifo((repo / "assets/pipe").c_str(), 0600), 0);
  auto copy = copy_to_free_name(repo.path(), "assets");
  ASSERT_TRUE(copy) << message_of(copy);
  EXPECT_EQ(*copy, "assets copy");
  EXPECT_EQ(read_file(repo / "assets copy/x.log"), "ignored");
  EXPECT_EQ(read_file(repo / "assets copy/deep/u.txt"), "untracked");
  EXPECT_EQ(fs::read_symlink(repo / "assets copy/rel-link"), "deep/u.txt");
  // The link is copied as a link, so the content of the outside folder is not pulled into the work
  // tree.
  EXPECT_EQ(fs::read_symlink(repo / "assets copy/out-link"), outside / "big");
  EXPECT_FALSE(exists_itself(repo / "assets copy/pipe"));
  // Nothing is staged by a copy: the new entries stay untracked.
  EXPECT_EQ(status().find("A "), std::string::npos);

  fs::create_symlink("a.txt", repo / "alias");
  EXPECT_EQ(*copy_to_free_name(repo.path(), "alias"), "alias copy");
  EXPECT_EQ(fs::read_symlink(repo / "alias copy"), "a.txt");

  EXPECT_EQ(message_of(copy_to_free_name(repo.path(), ".")), "refusing to change the top folder of the work tree");
  EXPECT_EQ(message_of(copy_to_free_name(repo.path(), "gone")), "'gone' no longer exists");
}

TEST_F(FilesRepo, DuplicateGivesUpAfterTheLastCopyNumber) {
  repo.write("n.txt", "n");
  // The unnumbered first name is taken by hand and the loop takes the numbered ones up to the
  // limit. With one gap the copy would succeed there.
  repo.write("n copy.txt", "");
  for (int n = 2; n <= COPY_NAME_LIMIT; ++n) repo.write(copy_candidate("n.txt", n), "");
  EXPECT_EQ(message_of(copy_to_free_name(repo.path(), "n.txt")), "could not find a free copy name");
  // The search must stop at its limit and not go on to a free name past it.
  EXPECT_FALSE(fs::exists(repo / "n copy 500.txt"));
}

TEST_F(FilesRepo, RestorePutsBackOrRemovesByWhatHeadHolds) {
  // a.txt gets one change in the index and another on disk. A restore must undo both, or the empty
  // status below fails.
  repo.write("a.txt", "changed\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "changed again\n");
  // The file is missing from the disk but held by HEAD, so it has to be "restored"; its absence
  // alone is no error.
  fs::remove(repo / "b.txt");
  // Staged but not in HEAD, so going back to the last commit means removing both the file and its
  // index entry.
  repo.write("added.txt", "new");
  repo.git({"add", "added.txt"});
  repo.write("[ab].txt", "untracked");

  struct Case {
    std::string path, answer;
  } cases[] = {
      {"a.txt", "restored"},
      {"b.txt", "restored"},
      {"added.txt", "removed"},
      {"[ab].txt", "removed"},
  };
  for (const auto& c : cases) {
    auto got = restore_path_to_head(repo.path(), c.path);
    ASSERT_TRUE(got) << c.path << ": " << message_of(got);
    EXPECT_EQ(to_json(*got).dump(), R"({"action":")" + c.answer + R"("})") << c.path;
  }
  EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
  EXPECT_EQ(read_file(repo / "b.txt"), "b\n");
  EXPECT_FALSE(fs::exists(repo / "added.txt"));
  EXPECT_FALSE(fs::exists(repo / "[ab].txt"));
  // An empty status shows that the index is back at HEAD too, not just the files.
  EXPECT_EQ(status(), "");

  // Neither HEAD nor the disk holds this path, so there is nothing to restore or remove.
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), "gone.txt")), "'gone.txt' no longer exists");
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), ".")), "refusing to change the top folder of the work tree");
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), ".git/config")), "refusing to modify the .git directory");
}

// With no commit yet there is no HEAD to look a path up in. That counts as "not in the last
// commit" and not as a failure of git, so the staged and the loose file are both removed.
TEST(RestoreWithoutHead, EveryPathIsAbsentFromTheLastCommit) {
  TempRepo repo;
  repo.write("staged.txt", "s");
  repo.git({"add", "staged.txt"});
  repo.write("loose.txt", "l");
  for (const char* path : {"staged.txt", "loose.txt"}) {
    auto got = restore_path_to_head(repo.path(), path);
    ASSERT_TRUE(got) << path << ": " << message_of(got);
    EXPECT_EQ(got->action, RestoreAction::removed) << path;
    EXPECT_FALSE(fs::exists(repo / path)) << path;
  }
}

TEST_F(FilesRepo, RestoreDeletesNothingWhenGitCannotReadHead) {
  repo.write("keep.txt", "mine");
  // HEAD still names a commit, but its tree is gone: ls-tree fails.
  std::string tree = repo.git({"rev-parse", "HEAD^{tree}"});
  // Drops the line end of git's output, which would otherwise become part of the object's file
  // name.
  tree.pop_back();
  // git stores a loose object in a folder named by the first two digits of its id, in a file named
  // by the rest. Without the tree, HEAD still resolves but its content cannot be listed.
  fs::remove(repo / (".git/objects/" + tree.substr(0, 2) + "/" + tree.substr(2)));
  auto got = restore_path_to_head(repo.path(), "keep.txt");
  ASSERT_FALSE(got);
  // The failure must come back as an error of git. Taking it for "HEAD does not hold this path"
  // would delete an untracked file that nobody can bring back.
  EXPECT_EQ(got.error().kind(), GitErrorKind::git) << message_of(got);
  EXPECT_EQ(read_file(repo / "keep.txt"), "mine");
}

TEST_F(FilesRepo, CommandsAnswerThroughTheTable) {
  // Runs a command as a caller would, from named JSON arguments to the encoded reply, and adds the
  // repository path that each command here expects.
  auto call = [&](const char* name, Json body) {
    body["repoPath"] = repo.path();
    return encode_reply(find_command(name)->handler(CommandArgs(name, body))).json;
  };
  // The calls build on each other: e.txt is created and then moved into the folder d/e's parent,
  // and w.txt is copied, its copy deleted and itself restored. Commands with nothing to return
  // answer "null".
  EXPECT_EQ(call("write_file", {{"path", "w.txt"}, {"content", "w"}}), "null");
  EXPECT_EQ(call("create_file", {{"path", "e.txt"}}), "null");
  EXPECT_EQ(call("create_dir", {{"path", "d/e"}}), "null");
  EXPECT_EQ(call("rename_path", {{"from", "e.txt"}, {"to", "d/e.txt"}}), "null");
  EXPECT_EQ(call("duplicate_path", {{"path", "w.txt"}}), R"("w copy.txt")");
  EXPECT_EQ(call("delete_path", {{"path", "w copy.txt"}}), "null");
  EXPECT_EQ(call("restore_path", {{"path", "w.txt"}}), R"({"action":"removed"})");
  // d/e.txt is there from the rename above. The error reply carries the prefixed message, unlike
  // the bare text that message_of gives.
  EXPECT_EQ(call("create_file", {{"path", "d/e.txt"}}),
            R"({"kind":"parse","message":"Could not parse git output: 'd/e.txt' already exists"})");
}

// Swaps the work tree's "dir" for a link to a folder outside right after the
// `at`-th resolution of a target, as a build or sync tool might at that moment.
struct SwapAfterResolve {
  SwapAfterResolve(const std::string& repo, const std::string& outside, int at) {
    swap_from = repo + "/dir";
    swap_to = outside + "/dir";
    // The counter is static and outlives the object, so it is reset here; a leftover count would
    // make the swap miss its turn.
    calls = 0;
    swap_at = at;
    // The hook captures nothing and works on the static members, so just one swap can be armed at
    // a time.
    g_after_resolve_for_test = [] {
      if (++calls != swap_at) return;
      // The real folder is moved aside and not deleted, so descriptors that a command already
      // holds still lead to it, while the path now leads outside.
      fs::rename(swap_from, swap_from + ".moved");
      fs::create_symlink(swap_to, swap_from);
    };
  }
  // Clears the hook, so later file commands in the same process do not run a swap on temporary
  // folders that are gone.
  ~SwapAfterResolve() { g_after_resolve_for_test = nullptr; }
  static inline std::string swap_from, swap_to;
  static inline int calls = 0, swap_at = 0;
};

// Runs each command with the swap after its first resolution, then after its second, and so on
// until the command finishes with fewer resolutions than asked for. A command may succeed or
// refuse; what counts is that the outside folder stays the same.
TEST(FolderSwappedForALink, NothingOutsideTheWorkTreeChanges) {
  struct Case {
    const char* command;
    std::function<std::string(const std::string&)> run;
  } cases[] = {
      {"write_file", [](const std::string& r) { return message_of(write_file_atomically(r, "dir/f.txt", "new")); }},
      {"create_file", [](const std::string& r) { return message_of(make_empty_file(r, "dir/new.txt")); }},
      {"create_dir", [](const std::string& r) { return message_of(make_folder(r, "dir/sub/new/deep")); }},
      {"rename_path", [](const std::string& r) { return message_of(move_path(r, "dir/f.txt", "dir/sub/g.txt")); }},
      {"delete_path", [](const std::string& r) { return message_of(remove_path(r, "dir/sub")); }},
      {"restore_path", [](const std::string& r) { return message_of(restore_path_to_head(r, "dir/f.txt")); }},
      {"duplicate_path", [](const std::string& r) { return message_of(copy_to_free_name(r, "dir/f.txt")); }},
  };
  // Each gap in turn: the swap follows the first resolution, then the second…
  // Both ways of opening a folder: openat2, and the walk kept for kernels
  // without it.
  for (bool walk : {false, true}) {
    // The switch is global to the process, which is why it is set back to false after the loops.
    use_folder_walk_for_test(walk);
    for (const auto& c : cases) {
      // No fixed end, since commands differ in how often they resolve a target. With two
      // resolutions, rounds 1 and 2 swap, and round 3 counts only 2 calls and breaks.
      for (int at = 1;; ++at) {
        // Fresh folders for each round, because the swap and the command both change the tree.
        TempRepo repo;
        repo.commit_file("a.txt", "a\n", "first");
        repo.write("dir/f.txt", "inside");
        repo.write("dir/sub/s.txt", "inside");
        TempDir outside;
        test::write_file(outside / "dir/f.txt", "outside");
        test::write_file(outside / "dir/sub/s.txt", "outside");
        const auto before = test::tree_snapshot(outside.path());
        // Declared after both temporary folders, so it is destroyed first and the hook is cleared
        // before they go.
        SwapAfterResolve swap(repo.path(), outside.path(), at);
        std::string answer = c.run(repo.path());
        if (SwapAfterResolve::calls < at) {
          // Ending in round 1 would mean that the hook was not reached at all and that the test
          // proved nothing for this command.
          EXPECT_GT(at, 1) << c.command << ": never resolved a target";
          break;
        }
        EXPECT_EQ(test::tree_snapshot(outside.path()), before) << c.command << " with the swap after resolution " << at
                                                               << " answered " << answer << (walk ? " (walk)" : "");
      }
    }
  }
  use_folder_walk_for_test(false);
}

// Swaps an entry of the work tree (a folder or a file) for a link to the
// same entry outside, once delete or rename has checked and opened its
// entries and right before it changes anything: the gap in which a command
// that named its entry to git by path would follow the link.
struct SwapBeforeChange {
  SwapBeforeChange(const std::string& repo, const std::string& outside, const std::string& entry) {
    swap_from = repo + "/" + entry;
    swap_to = outside + "/" + entry;
    swapped = false;
    g_before_change_for_test = [] {
      // A command may reach the hook more than once. Swapping again would rename the link itself,
      // so only the first call acts.
      if (swapped) return;
      swapped = true;
      // Works for a file as well as for a folder, since rename and symlink creation treat both
      // alike.
      fs::rename(swap_from, swap_from + ".moved");
      fs::create_symlink(swap_to, swap_from);
    };
  }
  ~SwapBeforeChange() { g_before_change_for_test = nullptr; }
  static inline std::string swap_from, swap_to;
  static inline bool swapped = false;
};

// Rule: delete and rename act on the work tree only through the folders
// they opened without following a link, and hand git only index changes.
// Each row, tracked and untracked, a file and a folder, out of the swapped
// folder and into it, with the folder above the entry, the entry's own
// folder or a file swapped for a link: nothing outside is deleted, changed
// or moved in, and nothing of the work tree is moved out.
TEST(FolderSwappedForALink, DeleteAndRenameChangeNothingOutsideTheWorkTree) {
  struct Case {
    const char* command;
    bool tracked;
    std::function<std::string(const std::string&)> run;
  } cases[] = {
      {"delete_path of a file", false, [](auto& r) { return message_of(remove_path(r, "dir/f.txt")); }},
      {"delete_path of a folder", false, [](auto& r) { return message_of(remove_path(r, "dir/sub")); }},
      {"delete_path of a tracked file", true, [](auto& r) { return message_of(remove_path(r, "dir/f.txt")); }},
      {"delete_path of a tracked folder", true, [](auto& r) { return message_of(remove_path(r, "dir/sub")); }},
      {"rename_path of a file out of it", false,
       [](auto& r) { return message_of(move_path(r, "dir/f.txt", "g.txt")); }},
      {"rename_path of a file into it", false,
       [](auto& r) { return message_of(move_path(r, "u.txt", "dir/sub/u.txt")); }},
      {"rename_path of a folder out of it", false,
       [](auto& r) { return message_of(move_path(r, "dir/sub", "moved")); }},
      {"rename_path of a folder into it", false, [](auto& r) { return message_of(move_path(r, "ut", "dir/ut")); }},
      {"rename_path of a tracked file out of it", true,
       [](auto& r) { return message_of(move_path(r, "dir/f.txt", "g.txt")); }},
      {"rename_path of a tracked file into it", true,
       [](auto& r) { return message_of(move_path(r, "a.txt", "dir/sub/a.txt")); }},
      {"rename_path of a tracked folder out of it", true,
       [](auto& r) { return message_of(move_path(r, "dir/sub", "moved")); }},
      {"rename_path of a tracked folder into it", true, [](auto& r) { return message_of(move_path(r, "t", "dir/t")); }},
      {"rename_path of a tracked file within it", true,
       [](auto& r) { return message_of(move_path(r, "dir/f.txt", "dir/sub/g.txt")); }},
  };
  // Each row runs with each of the three entries swapped, also where the command does not name
  // that entry, such as "dir/f.txt" swapped while "dir/sub" is moved.
  for (const std::string swapped : {"dir", "dir/sub", "dir/f.txt"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + ", \"" + swapped + "\" swapped for a link");
      TempRepo repo;
      repo.commit_file("a.txt", "a\n", "first");
      repo.commit_file("t/x.txt", "x\n", "second");
      repo.write("dir/f.txt", "inside");
      repo.write("dir/sub/s.txt", "inside");
      repo.write("u.txt", "untracked");
      repo.write("ut/y.txt", "untracked");
      // Commits the folder for the tracked rows, which also have to change the index; in the other
      // rows git does not know these files.
      if (c.tracked) {
        repo.git({"add", "--", "dir"});
        repo.git({"commit", "-q", "-m", "dir"});
      }
      TempDir outside;
      test::write_file(outside / "dir/f.txt", "outside");
      test::write_file(outside / "dir/sub/s.txt", "outside");
      const auto before = test::tree_snapshot(outside.path());
      std::string answer;
      {
        // The inner block clears the hook right after the command, before the outside folder is
        // looked at again.
        SwapBeforeChange swap(repo.path(), outside.path(), swapped);
        answer = c.run(repo.path());
        // Without this check, a command that refused early would pass without having been tested
        // in the gap.
        EXPECT_TRUE(SwapBeforeChange::swapped) << "never reached the change";
      }
      EXPECT_EQ(test::tree_snapshot(outside.path()), before) << " answered " << answer;
    }
  }
}

// What git's own mv and rm would leave, to compare with: the status (index
// ids and modes included), the index with its flags, the work tree (nested
// ".git" files included), and where each submodule's git folder says its
// work tree is.
struct Outcome {
  std::string status;
  std::string index;
  std::map<std::string, std::string> tree;
  std::map<std::string, std::string> work_trees;
  // Compares the four members in turn, so a field added later takes part without further changes.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest uses this operator to print both sides when a comparison fails; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "status:\n" << o.status << "index:\n" << o.index << "tree:\n";
  for (const auto& [path, content] : o.tree) os << "  " << path << ": " << content << "\n";
  for (const auto& [dir, tree] : o.work_trees) os << "  " << dir << " -> " << tree << "\n";
  return os;
}

Outcome outcome_of(const TempRepo& repo) {
  Outcome o;
  // The v2 format lists modes and object ids, so a changed mode or a wrongly staged content shows
  // up. Untracked files are listed one by one and not as a folder, and changes inside submodules
  // count.
  o.status = repo.git({"status", "--porcelain=v2", "--untracked-files=all", "--ignore-submodules=none"});
  // -s gives mode, id and stage of each entry, and -v marks an entry assumed unchanged with a
  // lower-case letter, a flag that the status does not reveal.
  o.index = repo.git({"ls-files", "-s", "-v"});
  // A nested ".git" as what it is (a link's text, or a folder), not its
  // files: those hold times of their own.
  for (auto& [path, content] : test::tree_snapshot(repo.path()))
    if (path.find("/.git/") == std::string::npos) o.tree[path] = std::move(content);
  // A git folder is recognised at whatever depth by a "config" beside a "HEAD", which finds
  // submodules of submodules. Keys are cut down to the part below the repository, so two
  // repositories in different temporary folders can compare equal.
  if (fs::exists(repo / ".git/modules"))
    for (const auto& e : fs::recursive_directory_iterator(repo / ".git/modules"))
      if (e.path().filename() == "config" && fs::exists(e.path().parent_path() / "HEAD"))
        o.work_trees[e.path().parent_path().string().substr(repo.path().size())] =
            repo.git_raw({"config", "--file", e.path().string(), "core.worktree"}).stdout_text;
  return o;
}

// A repository with a submodule "mid" at `at`, which holds a submodule of its
// own at "lf"; both checked out, their history in the top's git folder.
void add_nested_submodule(const TempRepo& repo, const TempRepo& mid, const std::string& at) {
  // Current git refuses to clone a submodule from a local path unless this protocol is allowed;
  // the setting holds for this one call.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", mid.path(), at});
  // The add above checks out the outer submodule only; the recursive update also fetches the one
  // inside it.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init", "--recursive"});
  repo.git({"commit", "-q", "-m", "submodule " + at});
}

// A submodule whose history lives in its own ".git" folder, as older git
// left them: added as a gitlink, named in .gitmodules.
void add_embedded_submodule(const TempRepo& repo, const std::string& at) {
  repo.write(at + "/e.txt", "e\n");
  repo.git({"-C", repo / at, "init", "-q"});
  repo.git({"-C", repo / at, "add", "e.txt"});
  // The inner repository needs a commit before the outer one adds it, because a gitlink records a
  // commit id.
  repo.git({"-C", repo / at, "commit", "-q", "-m", "embedded"});
  // git sees the folder's own ".git" and records the folder as a gitlink instead of adding its
  // files.
  repo.git({"add", "--", at});
  // Written by hand because a plain add does not name the submodule. With this entry it has a
  // name, which the delete relies on to file its history under .git/modules.
  repo.git({"config", "--file", ".gitmodules", "submodule." + at + ".path", at});
  repo.git({"config", "--file", ".gitmodules", "submodule." + at + ".url", "./" + at});
  repo.git({"add", ".gitmodules"});
  repo.git({"commit", "-q", "-m", "embedded " + at});
}

// The two source repositories for nested submodules: mid holds leaf at "lf". One pair serves a
// whole test and must outlive the table, whose functions refer to it.
struct Fixtures {
  TempRepo leaf, mid;
  Fixtures() {
    // leaf needs its commit first, because mid clones it and records that commit just below.
    leaf.commit_file("l.txt", "l\n", "leaf");
    mid.commit_file("m.txt", "m\n", "mid");
    mid.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", leaf.path(), "lf"});
    mid.git({"commit", "-q", "-m", "leaf"});
  }
};

// Every kind of index entry a folder can hold, besides untracked and
// ignored files: a rename and a delete must leave each as git would.
void add_every_kind(const TempRepo& repo, const std::string& d) {
  repo.write(".gitignore", "*.log\n");
  // Committed first and changed afterwards, so that HEAD, the index and the disk can differ from
  // one another.
  repo.commit_file(d + "/staged.txt", "old\n", "staged");
  repo.commit_file(d + "/unstaged.txt", "old\n", "unstaged");
  repo.commit_file(d + "/both.txt", "old\n", "both");
  repo.commit_file(d + "/assumed.txt", "old\n", "assumed");
  repo.commit_file(d + "/deep/x.txt", "x\n", "deep");
  repo.write(d + "/staged.txt", "staged\n");
  repo.write(d + "/both.txt", "staged\n");
  repo.git({"add", "--", d + "/staged.txt", d + "/both.txt"});
  // Written after the add above, so the index keeps "staged" for both.txt while the disk has
  // "unstaged", and unstaged.txt has a change on disk only.
  repo.write(d + "/unstaged.txt", "unstaged\n");
  repo.write(d + "/both.txt", "unstaged\n");
  repo.write(d + "/new.txt", "new\n");
  // The empty file is staged for real, while intended.txt is only announced. Both index entries
  // carry the id of empty content and differ by a flag, so code that looks at ids alone would mix
  // them up.
  repo.write(d + "/empty.txt", "");
  repo.write(d + "/intended.txt", "intended\n");
  repo.write(d + "/run.sh", "#!/bin/sh\n");
  // Makes the index entry an executable one, so a move that rebuilt entries with a default mode
  // would show.
  fs::permissions(repo / (d + "/run.sh"), fs::perms(0755));
  fs::create_symlink("staged.txt", repo / (d + "/link"));
  repo.git({"add", "--", d + "/new.txt", d + "/empty.txt", d + "/run.sh", d + "/link"});
  repo.git({"add", "--intent-to-add", "--", d + "/intended.txt"});
  // Set after the commit, since the flag belongs to an existing index entry; a move that drops and
  // adds the entry again loses it.
  repo.git({"update-index", "--assume-unchanged", "--", d + "/assumed.txt"});
  repo.write(d + "/untracked.txt", "u\n");
  repo.write(d + "/build.log", "ignored\n");
}

// Rename through descriptors and index entries leaves what git's mv leaves:
// staged stays staged, unstaged stays unstaged, every flag and mode stays,
// and a submodule (nested ones too) still finds its git folder.
TEST(TrackedEntries, RenameLeavesWhatGitMvLeaves) {
  Fixtures fx;
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> make;
    std::string from, to;
  } cases[] = {
      {"a file with staged and unstaged changes",
       [](const TempRepo& r) {
         r.commit_file("f.txt", "old\n", "f");
         r.write("f.txt", "staged\n");
         r.git({"add", "f.txt"});
         r.write("f.txt", "unstaged\n");
       },
       "f.txt", "new/dir/g.txt"},
      {"a folder of every kind of entry", [](const TempRepo& r) { add_every_kind(r, "d"); }, "d", "e/d2"},
      {"an entry only intended to be added", [](const TempRepo& r) { add_every_kind(r, "d"); }, "d/intended.txt",
       "i.txt"},
      {"an empty file that is staged, not only intended", [](const TempRepo& r) { add_every_kind(r, "d"); },
       "d/empty.txt", "empty.txt"},
      {"a file assumed unchanged", [](const TempRepo& r) { add_every_kind(r, "d"); }, "d/assumed.txt", "u.txt"},
      {"a submodule, deeper", [&](const TempRepo& r) { add_nested_submodule(r, fx.mid, "sub"); }, "sub",
       "libs/deep/sub"},
      {"a submodule, higher", [&](const TempRepo& r) { add_nested_submodule(r, fx.mid, "libs/deep/sub"); },
       "libs/deep/sub", "sub"},
      {"a folder holding a submodule", [&](const TempRepo& r) { add_nested_submodule(r, fx.mid, "libs/sub"); }, "libs",
       "vendor/libs"},
      {"a submodule with its history inside", [](const TempRepo& r) { add_embedded_submodule(r, "emb"); }, "emb",
       "x/emb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Twins built by the same steps: git moves the entry in one and move_path does so in the
    // other, and then the two outcomes must match.
    TempRepo by_git, by_us;
    for (const TempRepo* r : {&by_git, &by_us}) {
      r->commit_file("a.txt", "a\n", "first");
      c.make(*r);
    }
    // git's mv does not create missing parents, while move_path does, so they are made by hand on
    // git's side.
    fs::create_directories(fs::path(by_git / c.to).parent_path());
    by_git.git({"mv", "--", c.from, c.to});
    EXPECT_EQ(message_of(move_path(by_us.path(), c.from, c.to)), "ok");
    EXPECT_EQ(outcome_of(by_us), outcome_of(by_git));
  }
  // The submodules still work from their new place.
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  add_nested_submodule(repo, fx.mid, "libs/sub");
  // Two levels deeper than before. The relative paths between each submodule and its git folder
  // are then wrong unless they are rewritten, for the nested one too.
  ASSERT_EQ(message_of(move_path(repo.path(), "libs", "vendor/deep/libs")), "ok");
  EXPECT_EQ(repo.git({"-C", repo / "vendor/deep/libs/sub/lf", "status", "--porcelain"}), "");
  // The top folder is worked out from the work tree path stored in the submodule's git folder, so
  // this fails if only the ".git" file was adjusted.
  EXPECT_EQ(repo.git({"-C", repo / "vendor/deep/libs/sub", "rev-parse", "--show-toplevel"}),
            repo / "vendor/deep/libs/sub\n");
  // git puts a "-" in front of a submodule that is not initialised, which is how one that lost its
  // git folder would appear.
  EXPECT_EQ(repo.git({"submodule", "status", "--recursive"}).find('-'), std::string::npos);
}

// Git's own refusals of a move stand, and nothing changes.
TEST(TrackedEntries, RenameKeepsGitsRefusals) {
  Fixtures fx;
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> make;
    std::string from, to, error;
  } cases[] = {
      {"a conflicted file", [](const TempRepo& r) { r.merge_conflict("c.txt", "ours\n", "theirs\n"); }, "c.txt",
       "c2.txt", "fatal: conflicted, source=c.txt, destination=c2.txt"},
      {"a submodule while .gitmodules has changes not staged",
       [&](const TempRepo& r) {
         // The added note stays unstaged. Moving a submodule has to edit and stage .gitmodules,
         // which would sweep the user's own change into the index.
         add_nested_submodule(r, fx.mid, "sub");
         r.write(".gitmodules", test::read_file(r / ".gitmodules") + "# note\n");
       },
       "sub", "sub2", "fatal: Please stage your changes to .gitmodules or stash them to proceed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    c.make(repo);
    // Taken after the case is set up and compared after the refusal, so a move that fails halfway
    // is caught as well.
    const Outcome before = outcome_of(repo);
    EXPECT_EQ(message_of(move_path(repo.path(), c.from, c.to)), c.error);
    EXPECT_EQ(outcome_of(repo), before);
  }
}

// Delete through descriptors and `rm --cached` leaves what git's rm leaves,
// with what git does not track gone too; a submodule's history stays in the
// git folder, also one that was kept in the submodule's own folder.
TEST(TrackedEntries, DeleteLeavesWhatGitRmLeaves) {
  Fixtures fx;
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> make;
    std::string path;
  } cases[] = {
      {"a file with staged and unstaged changes",
       [](const TempRepo& r) {
         r.commit_file("f.txt", "old\n", "f");
         r.write("f.txt", "staged\n");
         r.git({"add", "f.txt"});
         r.write("f.txt", "unstaged\n");
       },
       "f.txt"},
      {"a folder of every kind of entry", [](const TempRepo& r) { add_every_kind(r, "d"); }, "d"},
      {"a newly added file", [](const TempRepo& r) { add_every_kind(r, "d"); }, "d/new.txt"},
      {"a submodule", [&](const TempRepo& r) { add_nested_submodule(r, fx.mid, "sub"); }, "sub"},
      {"a folder holding a submodule", [&](const TempRepo& r) { add_nested_submodule(r, fx.mid, "libs/sub"); }, "libs"},
      {"a submodule with its history inside", [](const TempRepo& r) { add_embedded_submodule(r, "emb"); }, "emb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo by_git, by_us;
    for (const TempRepo* r : {&by_git, &by_us}) {
      r->commit_file("a.txt", "a\n", "first");
      c.make(*r);
    }
    // --force is needed because the staged or unstaged changes would make git refuse the removal.
    by_git.git({"rm", "-q", "-r", "--force", "--", c.path});
    // git's rm leaves untracked and ignored files behind. Removing the rest gives the state that
    // remove_path aims for.
    fs::remove_all(by_git / c.path);
    EXPECT_EQ(message_of(remove_path(by_us.path(), c.path)), "ok");
    EXPECT_EQ(outcome_of(by_us), outcome_of(by_git));
  }
  // The history of one kept inside is in the git folder, whole.
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  add_embedded_submodule(repo, "emb");
  // Read before the delete, since the submodule's folder is gone afterwards; the same id must then
  // come out of the git folder of the top repository.
  const std::string head = repo.git({"-C", repo / "emb", "rev-parse", "HEAD"});
  ASSERT_EQ(message_of(remove_path(repo.path(), "emb")), "ok");
  // Its work tree is gone, as git's rm leaves it: name one to read it.
  EXPECT_EQ(repo.git({"--git-dir", repo / ".git/modules/emb", "--work-tree", repo.path(), "rev-parse", "HEAD"}), head);
}

// A delete refuses, changing nothing, where git would refuse or the history
// of a repository would go with the folder.
TEST(TrackedEntries, DeleteRefusesWhereHistoryWouldBeLost) {
  Fixtures fx;
  struct Case {
    const char* what;
    std::function<void(const TempRepo&)> make;
    std::string path, error;
  } cases[] = {
      {"a submodule with its history inside and no name in .gitmodules",
       [](const TempRepo& r) {
         // The history lives in emb/.git and nothing in .gitmodules gives it a name, so there is
         // no place to file it and the delete would destroy it.
         r.write("emb/e.txt", "e\n");
         r.git({"-C", r / "emb", "init", "-q"});
         r.git({"-C", r / "emb", "add", "e.txt"});
         r.git({"-C", r / "emb", "commit", "-q", "-m", "embedded"});
         r.git({"add", "--", "emb"});
         r.git({"commit", "-q", "-m", "gitlink"});
       },
       "emb", "'emb' is a repository of its own"},
      {"a repository of its own inside a submodule",
       [&](const TempRepo& r) {
         add_nested_submodule(r, fx.mid, "libs/sub");
         // This repository is two levels down, inside a submodule that could itself be deleted, so
         // the search for repositories has to go into submodules as well.
         r.write("libs/sub/own/o.txt", "o\n");
         r.git({"-C", r / "libs/sub/own", "init", "-q"});
       },
       "libs", "'libs' holds the repository 'libs/sub/own' of its own"},
      {"a submodule while .gitmodules has changes not staged",
       [&](const TempRepo& r) {
         add_nested_submodule(r, fx.mid, "sub");
         r.write(".gitmodules", test::read_file(r / ".gitmodules") + "# note\n");
       },
       "sub", "fatal: please stage your changes to .gitmodules or stash them to proceed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    c.make(repo);
    // The outcome includes the files on disk and the index, so a delete that removed some entries
    // before it refused would fail here.
    const Outcome before = outcome_of(repo);
    EXPECT_EQ(message_of(remove_path(repo.path(), c.path)), c.error);
    EXPECT_EQ(outcome_of(repo), before);
  }
}

// A trailing "/" or a "." part names the same entry as the plain path, for
// git and for the file steps alike.
TEST(PathSpellings, NameThePlainPathForEveryFileCommand) {
  using Check = std::function<void(const TempRepo&, const std::string& spelled)>;
  // Builds a check for one file and the content that HEAD holds for it. The inner function copies
  // both values, as it runs long after this call has returned.
  auto restores = [](std::string file, std::string head) -> Check {
    return [=](const TempRepo& repo, const std::string& spelled) {
      repo.write(file, "changed\n");
      auto got = restore_path_to_head(repo.path(), spelled);
      ASSERT_TRUE(got) << message_of(got);
      EXPECT_EQ(got->action, RestoreAction::restored);
      EXPECT_EQ(read_file(repo / file), head);
    };
  };
  struct Case {
    const char* command;
    std::string entry;  // spelled "x/", "x/.", "./x" and "x//"
    Check check;
  } cases[] = {
      {"duplicate_path", "d",
       [](const TempRepo& repo, const std::string& spelled) {
         auto copy = copy_to_free_name(repo.path(), spelled);
         ASSERT_TRUE(copy) << message_of(copy);
         // The spelling has to be reduced to the plain path before a name is built: copy_candidate
         // on "d/" itself would give "d/copy copy", a name inside the folder. The next check looks
         // for just such a leftover.
         EXPECT_EQ(*copy, "d copy");
         EXPECT_EQ(names_in(repo / "d"), std::set<std::string>{"f.txt"});
         EXPECT_EQ(read_file(repo / "d copy/f.txt"), "f\n");
       }},
      {"restore_path", "d", restores("d/f.txt", "f\n")},
      {"restore_path", "a.txt", restores("a.txt", "a\n")},
      {"delete_path", "d",
       [](const TempRepo& repo, const std::string& spelled) {
         EXPECT_EQ(message_of(remove_path(repo.path(), spelled)), "ok");
         EXPECT_FALSE(fs::exists(repo / "d"));
         EXPECT_EQ(repo.git({"status", "--porcelain"}), "D  d/f.txt\n");
       }},
      {"rename_path", "d",
       [](const TempRepo& repo, const std::string& spelled) {
         EXPECT_EQ(message_of(move_path(repo.path(), spelled, "e")), "ok");
         EXPECT_EQ(read_file(repo / "e/f.txt"), "f\n");
         EXPECT_EQ(repo.git({"status", "--porcelain"}), "R  d/f.txt -> e/f.txt\n");
       }},
  };
  for (const auto& c : cases) {
    // The endings are also tried on the plain file a.txt, where the system itself would refuse
    // "a.txt/" as not being a folder.
    for (std::string spelled : {c.entry + "/", c.entry + "/.", "./" + c.entry, c.entry + "//"}) {
      SCOPED_TRACE(std::string(c.command) + " of \"" + spelled + "\"");
      TempRepo repo;
      repo.commit_file("a.txt", "a\n", "first");
      repo.commit_file("d/f.txt", "f\n", "second");
      c.check(repo, spelled);
    }
  }
}

// A new entry is made under the very name that was sent, which the page then
// shows and opens: any other spelling of it is refused and nothing is made.
TEST(PathSpellings, ANewEntryMustBeNamedPlainly) {
  const std::string ends = " is not a valid name: it ends in \"/\"";
  const std::string part = " is not a valid name: it holds an empty or \".\" part";
  struct Case {
    // "n//" is reported for its ending and not for its empty part, so the check for a trailing "/"
    // comes first.
    std::string spelled, error;
  } cases[] = {
      {"n/", "'n/'" + ends},   {"d/n/", "'d/n/'" + ends}, {"n//", "'n//'" + ends},     {"n/.", "'n/.'" + part},
      {"./n", "'./n'" + part}, {"d//n", "'d//n'" + part}, {"d/./n", "'d/./n'" + part},
  };
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("d/f.txt", "f\n", "second");
  // Lists untracked files one by one, so a stray entry made inside "d" would change the text.
  const std::string before = repo.git({"status", "--porcelain", "--untracked-files=all"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelled);
    EXPECT_EQ(message_of(make_empty_file(repo.path(), c.spelled)), c.error);
    EXPECT_EQ(message_of(make_folder(repo.path(), c.spelled)), c.error);
    // Here the spelled name is the destination. The source a.txt must stay where it is, which is
    // checked after the loop.
    EXPECT_EQ(message_of(move_path(repo.path(), "a.txt", c.spelled)), c.error);
  }
  EXPECT_FALSE(exists_itself(repo / "n"));
  EXPECT_FALSE(exists_itself(repo / "d/n"));
  EXPECT_EQ(names_in(repo / "d"), std::set<std::string>{"f.txt"});
  EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}), before);
}

TEST(NestedRepositories, RestoreOfAFileInsideOneDeletesNothing) {
  TempRepo inner;
  inner.commit_file("s.txt", "s\n", "inner");
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
  repo.git({"commit", "-q", "-m", "submodule"});
  // A second kind of inner repository, one that the outer git does not know as a submodule and
  // that has no commit yet.
  repo.write("nested/n.txt", "n\n");
  repo.git({"-C", repo / "nested", "init", "-q"});
  ASSERT_TRUE(fs::exists(repo / "sub/s.txt"));

  // The outer HEAD holds none of these paths as a file of its own. Taking that for "not in the
  // last commit" would delete them, although their own repository may be the one that tracks them.
  struct Case {
    std::string path;
    std::string kept;
  } cases[] = {
      {"sub/s.txt", "sub/s.txt"},
      {"nested/n.txt", "nested/n.txt"},
      {"nested", "nested/.git/HEAD"},
  };
  for (const auto& c : cases) {
    // The wording of the refusal is left open; what matters is that there is one and that the file
    // is still there.
    auto got = restore_path_to_head(repo.path(), c.path);
    EXPECT_FALSE(got) << c.path;
    EXPECT_TRUE(fs::exists(repo / c.kept)) << c.path;
  }
  EXPECT_EQ(read_file(repo / "sub/s.txt"), "s\n");
  EXPECT_EQ(read_file(repo / "nested/n.txt"), "n\n");
}

// "\xff.txt" reaches the page as "\uFFFD.txt": a command sent with that
// name must not act on the file that really has it.
TEST(UndecodableNames, ACommandNeverActsOnTheFileThatReadsTheSame) {
  // The byte 0xff does not occur in valid UTF-8 and is shown as U+FFFD. `shown` is the real UTF-8
  // form of that character, so both files read the same on the page.
  const std::string bad = "\xff.txt";
  const std::string shown = "\xef\xbf\xbd.txt";
  struct Case {
    const char* command;
    std::function<std::string(const std::string&)> run;
  } cases[] = {
      {"write_file", [&](const std::string& r) { return message_of(write_file_atomically(r, shown, "new")); }},
      {"rename_path", [&](const std::string& r) { return message_of(move_path(r, shown, "moved.txt")); }},
      {"delete_path", [&](const std::string& r) { return message_of(remove_path(r, shown)); }},
      {"restore_path", [&](const std::string& r) { return message_of(restore_path_to_head(r, shown)); }},
      {"duplicate_path", [&](const std::string& r) { return message_of(copy_to_free_name(r, shown)); }},
      {"discard_path", [&](const std::string& r) { return message_of(discard_path_change(r, shown, true)); }},
      {"discard_path in a folder",
       [&](const std::string& r) { return message_of(discard_path_change(r, "dir/" + shown, true)); }},
      {"discard_path of a tracked file",
       [&](const std::string& r) { return message_of(discard_path_change(r, shown, false)); }},
      {"stage_path", [&](const std::string& r) { return message_of(stage_in_index(r, shown, false)); }},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write(bad, "bad bytes");
    // The file really named so is committed and changed: a restore or a
    // stage of it shows too.
    repo.commit_file(shown, "committed", "named");
    repo.write(shown, "replacement");
    // The pair exists in a folder too, for the row that discards a path below "dir".
    repo.write("dir/" + bad, "bad bytes");
    repo.write("dir/" + shown, "replacement");
    // The status lists an untracked folder as a single line, so changes to the files in it need a
    // snapshot.
    const auto before = test::tree_snapshot(repo.path() + "/dir");
    const std::string status = repo.git({"status", "--porcelain"});
    // The text of the refusal may differ between commands, so any answer but "ok" is accepted.
    EXPECT_NE(c.run(repo.path()), "ok") << c.command;
    EXPECT_EQ(repo.git({"status", "--porcelain"}), status) << c.command;
    EXPECT_EQ(read_file(repo / bad), "bad bytes") << c.command;
    EXPECT_EQ(read_file(repo / shown), "replacement") << c.command;
    EXPECT_EQ(test::tree_snapshot(repo.path() + "/dir"), before) << c.command;
    EXPECT_FALSE(fs::exists(repo / "moved.txt")) << c.command;
  }

  // Alone, the file really named so is acted on as any other.
  TempRepo repo;
  repo.write(shown, "replacement");
  EXPECT_EQ(message_of(remove_path(repo.path(), shown)), "ok");
  EXPECT_FALSE(fs::exists(repo / shown));
}

// The reads as well: a diff or view of the row that reads "\uFFFD.txt" must
// not show the other file's content as if it were this one's.
TEST(UndecodableNames, AReadNeverAnswersWithTheFileThatReadsTheSame) {
  const std::string bad = "\xff.txt";
  const std::string shown = "\xef\xbf\xbd.txt";
  TempRepo repo;
  // Committed and then changed, so the unstaged reads would have something to show if they did not
  // refuse.
  repo.commit_file(shown, "committed\n", "named");
  repo.write(shown, "replacement\n");
  repo.write(bad, "bad bytes\n");
  struct Case {
    const char* command;
    std::function<bool()> answered;
  } cases[] = {
      {"get_diff", [&] { return get_diff(repo.path(), shown, false).has_value(); }},
      {"get_diff staged", [&] { return get_diff(repo.path(), shown, true).has_value(); }},
      {"get_file_versions", [&] { return get_file_versions(repo.path(), shown, "unstaged").has_value(); }},
      {"get_file_versions staged", [&] { return get_file_versions(repo.path(), shown, "staged").has_value(); }},
      {"read_file", [&] { return read_file_content(repo.path(), shown).has_value(); }},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.answered()) << c.command;

  // Alone, the file really named so reads as any other.
  TempRepo alone;
  alone.commit_file(shown, "committed\n", "named");
  alone.write(shown, "replacement\n");
  auto diff = get_diff(alone.path(), shown, false);
  ASSERT_TRUE(diff) << diff.error().text();
  // The content on disk must show up as an added line, which proves that the file was really read.
  EXPECT_NE(diff->find("+replacement"), std::string::npos);
  auto content = read_file_content(alone.path(), shown);
  ASSERT_TRUE(content) << content.error().text();
}

TEST_F(FilesRepo, WriteFileSavesAFileWhoseNameLeavesNoRoomForTheSuffix) {
  // The temporary suffix has 14 characters and a name may have 255 bytes on common file systems.
  // 241 + 14 = 255 still fits, 242 + 14 = 256 does not, and 255 leaves no room at all.
  for (std::size_t length : {241, 242, 250, 255}) {
    std::string name(length - 4, 'n');
    name += ".txt";
    EXPECT_EQ(message_of(write_file_atomically(repo.path(), name, "first")), "ok") << length;
    // Saved twice, because creating a new file and replacing an existing one both have to work at
    // this length.
    EXPECT_EQ(message_of(write_file_atomically(repo.path(), name, "second")), "ok") << length;
    EXPECT_EQ(read_file(repo / name), "second") << length;
  }
  for (const auto& name : names_in(repo.path())) EXPECT_EQ(name.find(std::string(kTempSuffix)), std::string::npos);
  // The three are .git, a.txt and b.txt from the fixture, and the four are the saved files, one
  // for each length.
  EXPECT_EQ(names_in(repo.path()).size(), 3u + 4u);
}

// Past the system's path limit a folder could still be made step by step,
// but no file in it: both commands must give the same answer.
TEST(LongPaths, CreateFileAndFolderAgreeAtTheSystemLimit) {
  TempRepo repo;
  // PATH_MAX counts the terminating zero byte, hence the first 1; the second is for the "/"
  // between the root and the path. With a limit of 4096 and a root of 6 characters this leaves
  // 4088.
  const std::size_t room = PATH_MAX - 1 - fs::canonical(repo.path()).string().size() - 1;
  // Folders of 200 letters down to `length` characters in all.
  auto chain = [](std::size_t length) {
    std::string path;
    while (path.size() + 201 <= length) path += (path.empty() ? "" : "/") + std::string(200, 'd');
    // The last part fills up what is left. For a length of 450 the loop stops at 401 characters,
    // and a "/" with 48 letters completes it. Parts stay at 200 letters or fewer, so the limit on
    // a single name is not what gets hit.
    return path + (path.empty() ? "" : "/") + std::string(length - path.size() - (path.empty() ? 0 : 1), 'e');
  };
  const std::string fits = chain(room);
  ASSERT_EQ(fits.size(), room);
  EXPECT_EQ(message_of(make_folder(repo.path(), fits)), "ok");
  EXPECT_EQ(message_of(make_folder(repo.path(), fits + "x")), "File name too long");
  EXPECT_EQ(message_of(make_empty_file(repo.path(), fits + "x")), "File name too long");
  // Frees the name, so the same longest path can be tried as a file.
  fs::remove(repo / fits);
  EXPECT_EQ(message_of(make_empty_file(repo.path(), fits)), "ok");
  EXPECT_EQ(read_file(repo / fits), "");

  // Far enough past the limit that several folders could be created one by one before the full
  // path turns out to be too long.
  const std::string deeper = chain(room + 300);
  EXPECT_EQ(message_of(make_folder(repo.path(), deeper)), "File name too long");
  EXPECT_EQ(message_of(make_empty_file(repo.path(), deeper + "/f.txt")), "File name too long");
  EXPECT_EQ(message_of(write_file_atomically(repo.path(), deeper + "/f.txt", "x")), "File name too long");
  // The source is the file just created, and it must survive the refused move.
  EXPECT_EQ(message_of(move_path(repo.path(), fits, deeper)), "File name too long");
  EXPECT_EQ(read_file(repo / fits), "");
  // Nothing of the deeper chain was made below the folders both share.
  const std::string shared = fits.substr(0, fits.rfind('/'));
  EXPECT_EQ(names_in(repo / shared), std::set<std::string>{fits.substr(fits.rfind('/') + 1)});
}

// The file size limit makes writes past it fail as a full disk would.
struct WriteLimit {
  explicit WriteLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, which is what the test needs.
    old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
    // without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Puts back the limit first and the signal handler second, so there is no moment at which the
  // low limit is in force with the default handler.
  ~WriteLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
  }
  rlimit saved{};
  sighandler_t old_handler;
};

TEST_F(FilesRepo, DuplicateThatCannotWriteLeavesNoCopy) {
  // At 64 KiB the file is four times the limit set below, so its copy must fail partway. The small
  // file in "folder" fits and may already be copied by then, and it has to be cleaned up too.
  repo.write("big.bin", std::string(64 * 1024, 'b'));
  repo.write("folder/small.txt", "s");
  repo.write("folder/inner/big.bin", std::string(64 * 1024, 'b'));
  const auto before = names_in(repo.path());
  for (const char* path : {"big.bin", "folder"}) {
    // Declared outside the block, so the limit is lifted before the result is checked and test
    // output of whatever size can be written.
    GitResult<std::string> copy;
    {
      WriteLimit limit(16 * 1024);
      copy = copy_to_free_name(repo.path(), path);
    }
    EXPECT_FALSE(copy) << path;
    // No half-written copy and no temporary name may be left beside the original.
    EXPECT_EQ(names_in(repo.path()), before) << path;
  }
}

}  // namespace
}  // namespace bw
