// The changing file commands act only on the file git also sees: never
// through a link, never inside a repository of its own, never from a folder
// below the top, and never over untracked files git would replace.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/git/file_ops.hpp"
#include "core/git/files.hpp"
#include "core/git/paths.hpp"
#include "core/git/staging.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempRepo;

std::string message_of(const GitResult<void>& r) { return r ? "ok" : r.error().text(); }
template <class T>
std::string message_of(const GitResult<T>& r) {
  return r ? "ok" : r.error().text();
}

std::string status_of(const TempRepo& repo) {
  return repo.git({"status", "--porcelain", "--untracked-files=all", "--ignore-submodules=none"});
}

using Command = std::function<std::string(const std::string& repo_path)>;
struct Case {
  const char* command;
  Command run;
  std::string error;
};

// Runs each case on a fresh fixture and checks that it is refused with its
// text and that neither the work tree nor the index changed.
void expect_refused(const std::function<void(TempRepo&)>& make, const std::vector<Case>& cases,
                    const std::string& repo_suffix = "") {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TempRepo repo;
    make(repo);
    const auto before = test::tree_snapshot(repo.path());
    const std::string status = status_of(repo);
    EXPECT_EQ(c.run(repo.path() + repo_suffix), c.error);
    EXPECT_EQ(test::tree_snapshot(repo.path()), before);
    EXPECT_EQ(status_of(repo), status);
  }
}

// HEAD holds a file or a link "notes"; the work tree now holds a folder
// "notes" with a draft in it, which git's restore would delete unasked.
TEST(FileBecameFolder, RestoreAndDiscardRefuseAndKeepTheUntrackedFiles) {
  const std::string refusal = "'notes' is now a folder, and untracked files are in it";
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    auto make = [&](TempRepo& repo) {
      repo.commit_file("a.txt", "a\n", "first");
      if (link)
        fs::create_symlink("a.txt", repo / "notes");
      else
        repo.write("notes", "n\n");
      repo.write("box/notes", "b\n");
      repo.git({"add", "--", "notes", "box/notes"});
      repo.git({"commit", "-q", "-m", "notes"});
      for (const char* folder : {"notes", "box/notes"}) {
        fs::remove(repo / folder);
        repo.write(std::string(folder) + "/draft.txt", "unsaved work\n");
      }
    };
    expect_refused(
        make,
        {
            {"restore_path", [](auto& r) { return message_of(restore_path_to_head(r, "notes")); }, refusal},
            {"discard_path", [](auto& r) { return message_of(discard_path_change(r, "notes", false)); }, refusal},
            {"restore_path of the folder above", [](auto& r) { return message_of(restore_path_to_head(r, "box")); },
             "'box/notes' is now a folder, and untracked files are in it"},
            {"discard_path of the folder above",
             [](auto& r) { return message_of(discard_path_change(r, "box", false)); },
             "'box/notes' is now a folder, and untracked files are in it"},
        });
  }

  // An empty folder holds nothing to lose: the file comes back.
  TempRepo repo;
  repo.commit_file("notes", "n\n", "notes");
  fs::remove(repo / "notes");
  fs::create_directory(repo / "notes");
  auto restored = restore_path_to_head(repo.path(), "notes");
  ASSERT_TRUE(restored) << message_of(restored);
  EXPECT_EQ(restored->action, RestoreAction::restored);
  EXPECT_EQ(read_file(repo / "notes"), "n\n");
}

// With "lnk -> d" committed, "lnk/f.txt" is a path git refuses, while the
// file steps would reach the committed "d/f.txt".
TEST(PathThroughALink, EveryChangingCommandRefusesIt) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("d/f.txt", "committed\n");
    fs::create_directory_symlink("d", repo / "lnk");
    repo.git({"add", "--", "d", "lnk"});
    repo.git({"commit", "-q", "-m", "link"});
  };
  const std::string beyond = "'lnk/f.txt' is beyond the link 'lnk'";
  expect_refused(
      make, {
                {"restore_path", [](auto& r) { return message_of(restore_path_to_head(r, "lnk/f.txt")); }, beyond},
                {"delete_path", [](auto& r) { return message_of(remove_path(r, "lnk/f.txt")); }, beyond},
                {"rename_path from", [](auto& r) { return message_of(move_path(r, "lnk/f.txt", "g.txt")); }, beyond},
                {"rename_path to", [](auto& r) { return message_of(move_path(r, "a.txt", "lnk/a.txt")); },
                 "'lnk/a.txt' is beyond the link 'lnk'"},
                {"duplicate_path", [](auto& r) { return message_of(copy_to_free_name(r, "lnk/f.txt")); }, beyond},
                {"write_file", [](auto& r) { return message_of(write_file_atomically(r, "lnk/f.txt", "x")); }, beyond},
                {"create_file", [](auto& r) { return message_of(make_empty_file(r, "lnk/new.txt")); },
                 "'lnk/new.txt' is beyond the link 'lnk'"},
                {"create_dir", [](auto& r) { return message_of(make_folder(r, "lnk/new/deep")); },
                 "'lnk/new/deep' is beyond the link 'lnk'"},
                {"discard_path untracked",
                 [](auto& r) { return message_of(discard_path_change(r, "lnk/f.txt", true)); }, beyond},
                {"discard_path tracked", [](auto& r) { return message_of(discard_path_change(r, "lnk/f.txt", false)); },
                 beyond},
            });

  // The link itself is still an entry of its own.
  TempRepo repo;
  make(repo);
  // A link into the Git folder is refused as that folder is.
  fs::create_directory_symlink(".git", repo / "gitlink");
  EXPECT_EQ(message_of(discard_path_change(repo.path(), "gitlink/config", true)),
            "refusing to modify the .git directory");
  EXPECT_TRUE(fs::exists(repo / ".git/config"));
  EXPECT_EQ(message_of(remove_path(repo.path(), "lnk")), "ok");
  EXPECT_FALSE(fs::exists(fs::symlink_status(repo / "lnk")));
  EXPECT_EQ(read_file(repo / "d/f.txt"), "committed\n");
}

// Git runs in `repoPath` read paths against it, the file steps against the
// top: "notes.txt" from "<top>/app" reached the top's file.
TEST(FolderBelowTheTop, FileCommandsAndTheTreeListingRefuseIt) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("notes.txt", "top\n", "first");
    repo.commit_file("app/other.txt", "app\n", "second");
    repo.write("app/new.txt", "untracked\n");
    repo.write("notes.txt", "changed\n");
  };
  auto refusal = [](const std::string& top) {
    return "'" + top + "/app' is not the top folder of its work tree; that is '" + top + "'";
  };
  std::vector<std::pair<const char*, Command>> commands = {
      {"delete_path", [](auto& r) { return message_of(remove_path(r, "notes.txt")); }},
      {"restore_path", [](auto& r) { return message_of(restore_path_to_head(r, "notes.txt")); }},
      {"write_file", [](auto& r) { return message_of(write_file_atomically(r, "notes.txt", "x")); }},
      {"create_file", [](auto& r) { return message_of(make_empty_file(r, "made.txt")); }},
      {"create_dir", [](auto& r) { return message_of(make_folder(r, "made")); }},
      {"rename_path", [](auto& r) { return message_of(move_path(r, "other.txt", "moved.txt")); }},
      {"duplicate_path", [](auto& r) { return message_of(copy_to_free_name(r, "notes.txt")); }},
      {"discard_path", [](auto& r) { return message_of(discard_path_change(r, "notes.txt", false)); }},
      {"discard_path untracked", [](auto& r) { return message_of(discard_path_change(r, "new.txt", true)); }},
      {"list_tree", [](auto& r) { return message_of(read_tree_files(r)); }},
      {"list_tree as JSON", [](auto& r) { return message_of(read_tree_files_json(r)); }},
  };
  // Whether or not the top was seen before (and so is remembered).
  for (bool top_known : {false, true}) {
    SCOPED_TRACE(top_known ? "top known" : "top not known yet");
    for (const auto& [name, run] : commands) {
      SCOPED_TRACE(name);
      forget_work_tree_tops_for_test();
      TempRepo repo;
      make(repo);
      if (top_known) {
        ASSERT_EQ(message_of(make_folder(repo.path(), "seen")), "ok");
      }
      const auto before = test::tree_snapshot(repo.path());
      const std::string status = status_of(repo);
      EXPECT_EQ(run(repo / "app"), refusal(repo.path()));
      EXPECT_EQ(test::tree_snapshot(repo.path()), before);
      EXPECT_EQ(status_of(repo), status);
    }
  }
}

// An untracked folder holding a repository of its own: removing the folder
// would remove that repository, its history included.
TEST(NestedRepositoryBelow, RestoreOfTheFolderAboveItDeletesNothing) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("outer/inner/x.txt", "x\n");
    repo.git({"-C", repo / "outer/inner", "init", "-q"});
    repo.write("added/deep/inner/y.txt", "y\n");
    repo.git({"-C", repo / "added/deep/inner", "init", "-q"});
    repo.write("added/file.txt", "staged\n");
    repo.git({"add", "--", "added/file.txt"});
  };
  expect_refused(make,
                 {
                     {"restore_path untracked", [](auto& r) { return message_of(restore_path_to_head(r, "outer")); },
                      "'outer' holds the repository 'outer/inner' of its own"},
                     {"restore_path newly added", [](auto& r) { return message_of(restore_path_to_head(r, "added")); },
                      "'added' holds the repository 'added/deep/inner' of its own"},
                 });
}

// A destination inside a submodule or a nested repository: the submodule's
// removal was staged, or the outer index took the nested repository's files.
TEST(RenameIntoARepositoryOfItsOwn, IsRefusedAsRestoreRefusesIt) {
  TempRepo inner;
  inner.commit_file("s.txt", "s\n", "inner");
  auto make = [&](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
    repo.git({"commit", "-q", "-m", "submodule"});
    repo.write("nested/n.txt", "n\n");
    repo.git({"-C", repo / "nested", "init", "-q"});
    repo.write("u.txt", "untracked\n");
  };
  expect_refused(
      make,
      {
          {"tracked into the submodule", [](auto& r) { return message_of(move_path(r, "a.txt", "sub/a.txt")); },
           "'sub/a.txt' is in the nested repository 'sub'"},
          {"tracked into a new folder of the submodule",
           [](auto& r) { return message_of(move_path(r, "a.txt", "sub/new/a.txt")); },
           "'sub/new/a.txt' is in the nested repository 'sub'"},
          {"untracked into the submodule", [](auto& r) { return message_of(move_path(r, "u.txt", "sub/u.txt")); },
           "'sub/u.txt' is in the nested repository 'sub'"},
          {"tracked into the nested repository",
           [](auto& r) { return message_of(move_path(r, "a.txt", "nested/a.txt")); },
           "'nested/a.txt' is in the nested repository 'nested'"},
          {"restore inside the submodule", [](auto& r) { return message_of(restore_path_to_head(r, "sub/s.txt")); },
           "'sub/s.txt' is in the nested repository 'sub'"},
      });

  // The submodule's own entry is a folder by right, not one over a file.
  TempRepo repo;
  make(repo);
  auto restored = restore_path_to_head(repo.path(), "sub");
  ASSERT_TRUE(restored) << message_of(restored);
  EXPECT_EQ(restored->action, RestoreAction::restored);
  EXPECT_EQ(read_file(repo / "sub/s.txt"), "s\n");
}

TEST(WriteFile, APathWithoutAFileNameIsRefused) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("d/b.txt", "b\n", "second");
  };
  auto writes = [](std::string path) -> Command {
    return [path](const std::string& r) { return message_of(write_file_atomically(r, path, "new content")); };
  };
  expect_refused(make, {
                           {"new/", writes("new/"), "path has no file name"},
                           {"a.txt/", writes("a.txt/"), "path has no file name"},
                           {"a.txt//", writes("a.txt//"), "path has no file name"},
                           {"a.txt/.", writes("a.txt/."), "path has no file name"},
                           {"d/b.txt/", writes("d/b.txt/"), "path has no file name"},
                       });
}

TEST(RenameIntoItself, IsRefusedBeforeAnyFolderIsMade) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("d/x.txt", "untracked\n");
    repo.commit_file("t/y.txt", "tracked\n", "second");
  };
  expect_refused(make,
                 {
                     {"untracked folder", [](auto& r) { return message_of(move_path(r, "d", "d/inner/d")); },
                      "'d' cannot move into itself ('d/inner/d')"},
                     {"untracked folder, one level", [](auto& r) { return message_of(move_path(r, "d/", "d/d")); },
                      "'d/' cannot move into itself ('d/d')"},
                     {"tracked folder", [](auto& r) { return message_of(move_path(r, "t", "t/new/t")); },
                      "'t' cannot move into itself ('t/new/t')"},
                 });

  // A sibling whose name starts alike is not inside it.
  TempRepo repo;
  make(repo);
  EXPECT_EQ(message_of(move_path(repo.path(), "d", "dd/d")), "ok");
  EXPECT_EQ(read_file(repo / "dd/d/x.txt"), "untracked\n");
}

}  // namespace
}  // namespace bw
