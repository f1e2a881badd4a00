// The changing file commands act only on the file git also sees: never
// through a link, never inside a repository of its own, never from a folder
// below the top, and never over untracked files git would replace.
#include <gtest/gtest.h>

#include <fcntl.h>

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
using namespace std::string_literals;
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

// A folder holding a repository of its own: removing the folder would
// remove that repository, its history included.
TEST(NestedRepositoryBelow, RestoreAndDeleteOfTheFolderDeleteNothing) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("vendor/keep.txt", "k\n", "vendor");
    repo.write("outer/inner/x.txt", "x\n");
    repo.git({"-C", repo / "outer/inner", "init", "-q"});
    repo.write("added/deep/inner/y.txt", "y\n");
    repo.git({"-C", repo / "added/deep/inner", "init", "-q"});
    repo.write("added/file.txt", "staged\n");
    repo.git({"add", "--", "added/file.txt"});
    repo.write("vendor/lib/z.txt", "z\n");
    repo.git({"-C", repo / "vendor/lib", "init", "-q"});
  };
  expect_refused(
      make,
      {
          {"restore_path untracked", [](auto& r) { return message_of(restore_path_to_head(r, "outer")); },
           "'outer' holds the repository 'outer/inner' of its own"},
          {"restore_path newly added", [](auto& r) { return message_of(restore_path_to_head(r, "added")); },
           "'added' holds the repository 'added/deep/inner' of its own"},
          {"restore_path of the repository", [](auto& r) { return message_of(restore_path_to_head(r, "vendor/lib")); },
           "'vendor/lib' is a repository of its own"},
          {"delete_path of the repository", [](auto& r) { return message_of(remove_path(r, "vendor/lib")); },
           "'vendor/lib' is a repository of its own"},
          {"delete_path of an untracked folder above", [](auto& r) { return message_of(remove_path(r, "outer")); },
           "'outer' holds the repository 'outer/inner' of its own"},
          {"delete_path of a tracked folder above", [](auto& r) { return message_of(remove_path(r, "vendor")); },
           "'vendor' holds the repository 'vendor/lib' of its own"},
          {"rename_path of a file inside",
           [](auto& r) { return message_of(move_path(r, "vendor/lib/z.txt", "z.txt")); },
           "'vendor/lib/z.txt' is in the nested repository 'vendor/lib'"},
      });
}

// Git counts a folder as a repository of its own only when its ".git" opens
// as one; otherwise it lists and stages the files below. Each variant is
// checked against git's own listing of the folder.
TEST(RepositoryOfItsOwn, IsWhatGitTakesForOne) {
  TempRepo other;
  other.commit_file("o.txt", "o\n", "other");
  const std::string other_git = fs::canonical(other / ".git").string();
  auto git_folder = [](const std::string& at, const std::string& head, bool objects, bool refs) {
    fs::create_directories(at);
    if (!head.empty()) test::write_file(at + "/HEAD", head);
    if (objects) fs::create_directories(at + "/objects");
    if (refs) fs::create_directories(at + "/refs");
  };
  struct Case {
    const char* what;
    std::function<void(const TempRepo&, const std::string& folder)> make;
    bool repository;
  } cases[] = {
      {"an empty .git folder", [&](auto&, auto& f) { fs::create_directories(f + "/.git"); }, false},
      {"git init",
       [&](auto& repo, auto& f) {
         repo.git({"-C", f, "init", "-q"});
       },
       true},
      {"HEAD, objects, refs", [&](auto&, auto& f) { git_folder(f + "/.git", "ref: refs/heads/x\n", true, true); },
       true},
      {"a detached HEAD", [&](auto&, auto& f) { git_folder(f + "/.git", std::string(40, 'a') + "\n", true, true); },
       true},
      {"HEAD that names no ref", [&](auto&, auto& f) { git_folder(f + "/.git", "ref: heads/x\n", true, true); }, false},
      {"no refs folder", [&](auto&, auto& f) { git_folder(f + "/.git", "ref: refs/heads/x\n", true, false); }, false},
      {"no HEAD", [&](auto&, auto& f) { git_folder(f + "/.git", "", true, true); }, false},
      {"a .git file naming a repository",
       [&](auto&, auto& f) { test::write_file(f + "/.git", "gitdir: " + other_git + "\n"); }, true},
      {"a .git file naming one relatively",
       [&](auto&, auto& f) {
         git_folder(f + "/../store/g", "ref: refs/heads/x\n", true, true);
         test::write_file(f + "/.git", "gitdir: ../store/g\n");
       },
       true},
      {"a .git file naming nothing", [&](auto&, auto& f) { test::write_file(f + "/.git", "gitdir: /nowhere\n"); },
       false},
      {"a .git file of another form", [&](auto&, auto& f) { test::write_file(f + "/.git", other_git + "\n"); }, false},
      {"a linked worktree",
       [&](auto&, auto& f) {
         fs::remove_all(f);
         other.git({"worktree", "add", "-q", "-b", "side", f});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRepo repo;
    repo.write("x/f.txt", "f\n");
    c.make(repo, repo / "x");
    // Git lists a repository of its own as "x/", and the files of any other
    // folder one by one.
    const std::string listed = repo.git({"status", "--porcelain", "--untracked-files=all", "--", "x"});
    ASSERT_EQ(listed == "?? x/\n", c.repository) << listed;
    UniqueFd folder(::open((repo / "x").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(holds_repository(folder.get()), c.repository);
  }
}

// An empty ".git" folder is no repository: the files beside it are the
// outer repository's, for every file command as for git.
TEST(RepositoryOfItsOwn, AnEmptyGitFolderHoldsNoneOfTheFiles) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("d/f.txt", "f\n", "first");
    fs::create_directories(repo / "d/.git");
  };
  using Check = std::function<void(const TempRepo&)>;
  struct Case {
    const char* command;
    Check check;
  } cases[] = {
      {"write_file",
       [](const TempRepo& repo) {
         EXPECT_EQ(message_of(write_file_atomically(repo.path(), "d/f.txt", "saved\n")), "ok");
         EXPECT_EQ(read_file(repo / "d/f.txt"), "saved\n");
       }},
      {"rename_path",
       [](const TempRepo& repo) {
         EXPECT_EQ(message_of(move_path(repo.path(), "d/f.txt", "d/g.txt")), "ok");
         EXPECT_EQ(repo.git({"status", "--porcelain"}), "R  d/f.txt -> d/g.txt\n");
       }},
      {"restore_path",
       [](const TempRepo& repo) {
         repo.write("d/f.txt", "changed\n");
         auto restored = restore_path_to_head(repo.path(), "d/f.txt");
         ASSERT_TRUE(restored) << message_of(restored);
         EXPECT_EQ(read_file(repo / "d/f.txt"), "f\n");
       }},
      {"discard_path",
       [](const TempRepo& repo) {
         repo.write("d/f.txt", "changed\n");
         EXPECT_EQ(message_of(discard_path_change(repo.path(), "d/f.txt", false)), "ok");
         EXPECT_EQ(read_file(repo / "d/f.txt"), "f\n");
       }},
      {"delete_path of the folder",
       [](const TempRepo& repo) {
         EXPECT_EQ(message_of(remove_path(repo.path(), "d")), "ok");
         EXPECT_FALSE(fs::exists(repo / "d"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TempRepo repo;
    make(repo);
    c.check(repo);
  }
}

// Git's restore leaves a submodule's own work tree as it is: answering
// success while the status still shows the submodule changed would say a
// thing happened that did not.
TEST(SubmoduleWithLocalChanges, RestoreAndDiscardSayTheChangesStay) {
  TempRepo inner;
  inner.commit_file("s.txt", "s\n", "inner");
  const std::string stays = "'libs/sub' is a submodule: its own changes stay; change them inside the submodule";
  struct Change {
    const char* what;
    std::function<void(const TempRepo&)> make;
  } changes[] = {
      {"a changed file", [](const TempRepo& repo) { repo.write("libs/sub/s.txt", "edited\n"); }},
      {"a new commit",
       [](const TempRepo& repo) {
         repo.write("libs/sub/s.txt", "edited\n");
         repo.git({"-C", repo / "libs/sub", "commit", "-q", "-am", "inside"});
       }},
  };
  struct Command {
    const char* what;
    std::function<std::string(const std::string&)> run;
    bool above;  // names the folder holding the submodule
  } commands[] = {
      {"restore_path", [](auto& r) { return message_of(restore_path_to_head(r, "libs/sub")); }, false},
      {"restore_path of the folder above", [](auto& r) { return message_of(restore_path_to_head(r, "libs")); }, true},
      {"discard_path", [](auto& r) { return message_of(discard_path_change(r, "libs/sub", false)); }, false},
      {"discard_path of the folder above", [](auto& r) { return message_of(discard_path_change(r, "libs", false)); },
       true},
  };
  for (const auto& change : changes) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(command.what) + " after " + change.what);
      TempRepo repo;
      repo.commit_file("libs/readme.txt", "r\n", "first");
      repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "libs/sub"});
      repo.git({"commit", "-q", "-m", "submodule"});
      change.make(repo);
      repo.write("libs/readme.txt", "changed\n");
      EXPECT_EQ(command.run(repo.path()), stays);
      // What git could do it did; the submodule still shows as changed.
      EXPECT_EQ(read_file(repo / "libs/readme.txt"), command.above ? "r\n" : "changed\n");
      EXPECT_EQ(repo.git({"status", "--porcelain"}), (command.above ? "" : " M libs/readme.txt\n") + " M libs/sub\n"s);
    }
  }

  // A clean submodule is restored, and deleting one is git's own removal.
  TempRepo repo;
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
  repo.git({"commit", "-q", "-m", "submodule"});
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), "sub")), "ok");
  EXPECT_EQ(message_of(discard_path_change(repo.path(), "sub", false)), "ok");
  EXPECT_EQ(message_of(remove_path(repo.path(), "sub")), "ok");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "M  .gitmodules\nD  sub\n");
}

// Restoring a link rewrites the link alone, so where it points (into the Git
// folder, out of the tree) is no reason to refuse.
TEST(CommittedLink, RestoreRewritesItWhereverItPoints) {
  test::TempDir outside;
  for (std::string target : {std::string(".git/hooks"), std::string(".git"), outside.path()}) {
    SCOPED_TRACE(target);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    fs::create_symlink(target, repo / "lnk");
    repo.git({"add", "--", "lnk"});
    repo.git({"commit", "-q", "-m", "link"});
    // Its removal staged, the link still where it points; then pointed
    // elsewhere.
    for (bool retargeted : {false, true}) {
      SCOPED_TRACE(retargeted ? "retargeted" : "removal staged");
      if (retargeted) {
        fs::remove(repo / "lnk");
        fs::create_symlink("a.txt", repo / "lnk");
      } else {
        repo.git({"rm", "-q", "--cached", "--", "lnk"});
      }
      auto restored = restore_path_to_head(repo.path(), "lnk");
      ASSERT_TRUE(restored) << message_of(restored);
      EXPECT_EQ(restored->action, RestoreAction::restored);
      EXPECT_EQ(fs::read_symlink(repo / "lnk"), target);
      EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    }

    // An untracked link there is removed as the link it is.
    fs::create_symlink(target, repo / "loose");
    auto removed = restore_path_to_head(repo.path(), "loose");
    ASSERT_TRUE(removed) << message_of(removed);
    EXPECT_EQ(removed->action, RestoreAction::removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(repo / "loose")));
    EXPECT_TRUE(fs::exists(repo / ".git/HEAD"));
    EXPECT_TRUE(fs::exists(outside.path()));
  }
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
