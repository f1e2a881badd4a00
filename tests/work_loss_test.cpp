// The commands that put a commit's or the index's files in place (a stash,
// an autostash, a forced switch, a hard reset, discarding all, discarding
// and restoring a path) refuse first, changing nothing, when an entry git
// does not track stands where they write: it is a written path, a file where
// a written path needs a folder, or a folder where a written file goes. And a
// stash refuses to swallow a stopped merge, cherry-pick, revert or rebase.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

#include "core/git/branch_ops.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/history_ops.hpp"
#include "core/git/paths.hpp"
#include "core/git/remotes.hpp"
#include "core/git/runner.hpp"
#include "core/git/staging.hpp"
#include "core/git/stash.hpp"
#include "core/git/text.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::BareRemote;
using test::read_file;
using test::TempDir;
using test::TempRepo;

template <class T>
std::string message_of(const GitResult<T>& r) {
  return r ? "ok" : r.error().text();
}

// Everything a command could change: the files (the user's entry among
// them, byte for byte), the index, the work tree's state as git reports it
// (ignored files too), the refs and HEAD, the stash and the marker of a
// stopped operation.
struct RepoState {
  std::map<std::string, std::string> files;
  std::string index;
  std::string status;
  std::string refs;
  std::string stashes;
  bool merging = false;

  bool operator==(const RepoState&) const = default;
};

void PrintTo(const RepoState& s, std::ostream* os) {
  *os << "\nfiles:";
  for (const auto& [name, content] : s.files) *os << "\n  " << name << ": " << testing::PrintToString(content);
  *os << "\nindex:\n" << s.index << "status:\n" << s.status << "refs:\n" << s.refs << "stashes:\n" << s.stashes;
  *os << "merging: " << s.merging;
}

RepoState state_of(const TempRepo& repo) {
  return {test::tree_snapshot(repo.path()),
          repo.git({"ls-files", "-s"}),
          repo.git({"status", "--porcelain=v2", "--branch", "--untracked-files=all", "--ignored"}),
          repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}),
          repo.git({"stash", "list"}),
          fs::exists(repo / ".git/MERGE_HEAD")};
}

using Command = std::function<std::string(const std::string& repo_path)>;
struct Case {
  std::string command;
  Command run;
  bool discards_untracked = false;  // discard all: untracked files are its to delete
};

// The commands that write a commit's files over the whole tree, as the page
// calls them. "Stash & switch" is the page's flow after a refused switch:
// stash, switch, pop; it must stop at the stash.
std::vector<Case> whole_tree_family() {
  return {
      {"stash_push", [](auto& r) { return message_of(stash_push(r, std::nullopt)); }},
      {"stash_push with a message", [](auto& r) { return message_of(stash_push(r, std::string("wip"))); }},
      {"pull ff-only with autostash", [](auto& r) { return message_of(pull_current_branch(r, "ff-only", true)); }},
      {"pull rebase with autostash", [](auto& r) { return message_of(pull_current_branch(r, "rebase", true)); }},
      {"pull merge with autostash", [](auto& r) { return message_of(pull_current_branch(r, "ff", true)); }},
      {"switch_force to a local branch", [](auto& r) { return message_of(switch_force(r, "other")); }},
      {"switch_force to a branch only the remote has", [](auto& r) { return message_of(switch_force(r, "feature")); }},
      {"reset_to hard to HEAD", [](auto& r) { return message_of(reset_head_to(r, "HEAD", "hard")); }},
      {"reset_to hard to another commit",
       [](auto& r) {
         auto other = run_git_stdout(r, {"rev-parse", "--verify", "other^{commit}"}, GitAccess::read);
         if (!other) return other.error().text();
         return message_of(reset_head_to(r, std::string(trim_unicode(*other)), "hard"));
       }},
      {"discard_all", [](auto& r) { return message_of(discard_all_changes(r)); }, true},
      {"discard_all as the page calls it",
       [](auto& r) {
         Reply reply = call_command(CommandArgs("discard_all", Json{{"repoPath", r}}));
         if (reply.ok) return std::string("ok");
         // The page shows a refusal after the words of its kind.
         const std::string shown = reply.value["message"].template get<std::string>();
         const std::string lead = "Could not parse git output: ";
         if (reply.value["kind"] != "parse" || !shown.starts_with(lead)) return reply.value.dump();
         return shown.substr(lead.size());
       },
       true},
      {"Stash & switch",
       [](auto& r) {
         auto blocked = switch_branch(r, "other");
         if (blocked) return std::string("the switch went through");
         if (blocked.error().text().find("would be overwritten by checkout") == std::string::npos)
           return "the switch failed otherwise: " + blocked.error().text();
         auto stashed = stash_push(r, std::nullopt);
         if (!stashed) return stashed.error().text();
         if (auto switched = switch_branch(r, "other"); !switched) return switched.error().text();
         return message_of(stash_pop(r, "stash@{0}"));
       }},
  };
}

// main commits "notes" (a file), "dir/x" (a folder) and ".gitignore"
// ("*.env"), and with `submodule` a submodule "sub"; "other" changes all of
// them and "a.txt", so a plain switch is refused over the edit of "a.txt";
// "feature" exists only on the remote, which is one commit ahead.
void make_fixture(const TempRepo& repo, const BareRemote& origin, bool submodule) {
  repo.write(".gitignore", "*.env\n");
  repo.write("a.txt", "a\n");
  repo.write("notes", "committed notes\n");
  repo.write("dir/x", "committed x\n");
  repo.git({"add", "--", ".gitignore", "a.txt", "notes", "dir"});
  repo.git({"commit", "-q", "-m", "base"});
  static TempRepo inner;  // never changed: every fixture may point at it
  if (inner.git({"rev-list", "--all"}).empty()) inner.commit_file("s.txt", "s\n", "inner");
  if (submodule) {
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
    repo.git({"commit", "-q", "-m", "submodule"});
  }
  for (const char* branch : {"other", "feature"}) {
    repo.git({"switch", "-q", "-c", branch, "main"});
    repo.write("a.txt", std::string(branch) + " a\n");
    repo.write("notes", std::string(branch) + " notes\n");
    repo.write("dir/x", std::string(branch) + " x\n");
    repo.git({"commit", "-q", "-a", "-m", branch});
  }
  repo.git({"switch", "-q", "main"});
  origin.connect(repo);
  repo.git({"push", "-q", "origin", "feature"});
  repo.git({"branch", "-q", "-D", "feature"});
  origin.push_commit_elsewhere("b.txt", "theirs\n");
  repo.write("a.txt", "edit\n");
}

// The fixture is made once and copied into each case's repository: the
// remote is only read from.
void copy_fixture(const TempRepo& repo, bool submodule) {
  struct Made {
    TempRepo repo;
    BareRemote origin;
  };
  static std::map<bool, std::unique_ptr<Made>> made;
  auto& original = made[submodule];
  if (!original) {
    original = std::make_unique<Made>();
    make_fixture(original->repo, original->origin, submodule);
  }
  for (const auto& entry : fs::directory_iterator(repo.path())) fs::remove_all(entry.path());
  fs::copy(original->repo.path(), repo.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// An entry in the way: how it is made, the refusal of the whole-tree family,
// and the paths that discarding and restoring are called with, each with the
// refusal it meets ("" when git refuses by itself: the index lacks it).
struct PathCase {
  std::string path;
  std::string discard_refusal;
  std::string restore_refusal;
};
struct Relation {
  const char* name;
  std::function<void(const TempRepo&)> make;
  std::string refusal;
  std::vector<PathCase> paths;
  bool ignored = false;  // at stake for discarding all too
  bool submodule = false;
};

std::vector<Case> cases_for(const Relation& relation) {
  std::vector<Case> cases = whole_tree_family();
  for (const auto& p : relation.paths) {
    cases.push_back({"discard_path " + p.path,
                     [path = p.path](auto& r) { return message_of(discard_path_change(r, path, false)); }});
    cases.push_back(
        {"restore_path " + p.path, [path = p.path](auto& r) { return message_of(restore_path_to_head(r, path)); }});
  }
  return cases;
}

std::string want_of(const Relation& relation, const Case& c) {
  for (const auto& p : relation.paths) {
    if (c.command == "discard_path " + p.path) return p.discard_refusal;
    if (c.command == "restore_path " + p.path) return p.restore_refusal;
  }
  if (c.discards_untracked && !relation.ignored) return "ok";
  return relation.refusal;
}

void expect_refused(const Relation& relation) {
  for (const auto& c : cases_for(relation)) {
    SCOPED_TRACE(std::string(relation.name) + " / " + c.command);
    TempRepo repo;
    copy_fixture(repo, relation.submodule);
    relation.make(repo);
    const RepoState before = state_of(repo);
    const std::string want = want_of(relation, c);
    const std::string got = c.run(repo.path());
    if (want == "ok") {
      // Discarding all deletes untracked files as it says: not refused.
      EXPECT_EQ(got, "ok");
      continue;
    }
    if (want.empty())
      EXPECT_NE(got, "ok");
    else
      EXPECT_EQ(got, want);
    EXPECT_EQ(state_of(repo), before);
  }
}

void exclude(const TempRepo& repo, const std::string& pattern) { repo.write(".git/info/exclude", pattern + "\n"); }

// u is a file (or link) where a written path needs a folder.
TEST(WorkInTheWay, AFileWhereTheCommitHasAFolder) {
  const std::string refusal = "'dir' is now a file, and it is not tracked";
  auto file = [](const TempRepo& repo) {
    fs::remove_all(repo / "dir");
    repo.write("dir", "work\n");
  };
  expect_refused({"an untracked file", file, refusal, {{"dir", refusal, refusal}, {"dir/x", refusal, refusal}}});
  expect_refused({"an ignored file",
                  [&](const TempRepo& repo) {
                    file(repo);
                    exclude(repo, "dir");
                  },
                  refusal,
                  {{"dir", refusal, refusal}, {"dir/x", refusal, refusal}},
                  true});
  const std::string beyond = "'dir/x' is beyond the link 'dir'";
  expect_refused({"a link to an untracked folder",
                  [](const TempRepo& repo) {
                    fs::remove_all(repo / "dir");
                    repo.write("elsewhere/mine.txt", "work\n");
                    fs::create_directory_symlink("elsewhere", repo / "dir");
                  },
                  "'dir' is now a link, and it is not tracked",
                  {{"dir", "'dir' is now a link, and it is not tracked", "'dir' is now a link, and it is not tracked"},
                   {"dir/x", beyond, beyond}}});
}

// A submodule goes in a folder: a file there holds the user's work.
TEST(WorkInTheWay, AFileWhereTheCommitHasASubmodule) {
  const std::string refusal = "'sub' is now a file, and it is not tracked";
  expect_refused({"the index holds the submodule",
                  [](const TempRepo& repo) {
                    fs::remove_all(repo / "sub");
                    repo.write("sub", "work\n");
                  },
                  refusal,
                  {{"sub", refusal, refusal}},
                  true,
                  true});
  expect_refused({"the index no longer holds it",
                  [](const TempRepo& repo) {
                    repo.git({"rm", "-q", "--cached", "--", "sub"});
                    fs::remove_all(repo / "sub");
                    repo.write("sub", "work\n");
                  },
                  refusal,
                  {{"sub", "", refusal}},
                  false,
                  true});
}

// u is t: the commit holds a file where an untracked one stands.
TEST(WorkInTheWay, AnUntrackedFileOfTheSameName) {
  const std::string refusal = "'notes' is not tracked and would be overwritten";
  auto untrack = [](const TempRepo& repo) {
    repo.git({"rm", "-q", "--cached", "--", "notes"});
    repo.write("notes", "mine\n");
  };
  expect_refused({"an untracked file", untrack, refusal, {{"notes", "", refusal}}});
  expect_refused({"an ignored file",
                  [&](const TempRepo& repo) {
                    untrack(repo);
                    exclude(repo, "notes");
                  },
                  refusal,
                  {{"notes", "", refusal}},
                  true});
}

// u lies under a file t: a folder where the commit holds a file.
TEST(WorkInTheWay, AFolderWhereTheCommitHasAFile) {
  const std::string refusal = "'notes' is now a folder, and untracked files are in it";
  auto folder = [](std::function<void(const TempRepo&)> fill) {
    return [fill](const TempRepo& repo) {
      fs::remove(repo / "notes");
      fs::create_directory(repo / "notes");
      fill(repo);
    };
  };
  const std::vector<PathCase> paths{{"notes", refusal, refusal}};
  expect_refused({"an untracked draft and an ignored file", folder([](const TempRepo& repo) {
                    repo.write("notes/today.txt", "work\n");
                    repo.write("notes/local.env", "token=1\n");
                  }),
                  refusal, paths, true});
  expect_refused({"an untracked draft alone",
                  folder([](const TempRepo& repo) { repo.write("notes/today.txt", "work\n"); }), refusal, paths});
  expect_refused({"an ignored file deep down",
                  folder([](const TempRepo& repo) { repo.write("notes/deep/local.env", "token=1\n"); }), refusal, paths,
                  true});
  // git lists nothing below a folder that is a repository of its own, yet a
  // reset deletes it whole, and a clean would have kept it.
  expect_refused({"a repository of its own", folder([](const TempRepo& repo) {
                    repo.git({"init", "-q", "notes"});
                    repo.write("notes/draft.txt", "work\n");
                  }),
                  refusal, paths, true});
}

// HEAD does not hold the path, so the entry is plainly untracked; the target
// of a reset or forced switch holds it, and putting it in place would take
// the entry.
TEST(WorkInTheWay, TheTargetOfAResetOrForcedSwitchCountsWhereHeadHasNothing) {
  struct Kind {
    const char* name;
    std::function<void(const TempRepo&)> commit;  // on "keep" only
    std::function<void(const TempRepo&)> place;   // in the work tree of main
    std::string refusal;
  } kinds[] = {
      {"a file of the same name", [](auto& repo) { repo.commit_file("notes", "n\n", "notes"); },
       [](auto& repo) { repo.write("notes", "mine\n"); }, "'notes' is not tracked and would be overwritten"},
      {"a file where a folder goes", [](auto& repo) { repo.commit_file("dir/x", "x\n", "dir"); },
       [](auto& repo) { repo.write("dir", "mine\n"); }, "'dir' is now a file, and it is not tracked"},
      {"a folder where a file goes", [](auto& repo) { repo.commit_file("notes", "n\n", "notes"); },
       [](auto& repo) { repo.write("notes/today.txt", "mine\n"); },
       "'notes' is now a folder, and untracked files are in it"},
  };
  for (const auto& k : kinds) {
    auto make = [&](TempRepo& repo) {
      repo.commit_file("a.txt", "a\n", "base");
      repo.git({"switch", "-q", "-c", "keep"});
      k.commit(repo);
      repo.git({"switch", "-q", "main"});
      k.place(repo);
    };
    struct Target {
      const char* command;
      Command run;
      std::string want;
    } cases[] = {
        {"reset_to hard", [](auto& r) { return message_of(reset_head_to(r, "keep", "hard")); }, k.refusal},
        {"switch_force", [](auto& r) { return message_of(switch_force(r, "keep")); }, k.refusal},
        // Nothing of HEAD stands where the entry is: these keep it.
        {"reset_to mixed", [](auto& r) { return message_of(reset_head_to(r, "keep", "mixed")); }, "ok"},
        {"reset_to hard to HEAD", [](auto& r) { return message_of(reset_head_to(r, "HEAD", "hard")); }, "ok"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " / " + c.command);
      TempRepo repo;
      make(repo);
      const RepoState before = state_of(repo);
      const auto entries = test::tree_snapshot(repo.path());
      EXPECT_EQ(c.run(repo.path()), c.want);
      if (c.want != "ok") {
        EXPECT_EQ(state_of(repo), before);
      }
      auto after = test::tree_snapshot(repo.path());
      for (const auto& [name, content] : entries) EXPECT_EQ(after[name], content) << name;
    }
  }
}

// What the check must let through: a clean tree, tracked changes of every
// kind (an edit, a deletion, a staged file, a file or link replaced by an
// empty folder or a link, a submodule's folder removed), untracked and
// ignored entries where nothing is written, and entries the index tracks in
// the way (a folder in one branch, a file in the other).
TEST(WorkInTheWay, SoundTreesAreNotRefused) {
  struct Tree {
    const char* name;
    std::function<void(const TempRepo&)> make;
    std::vector<std::string> kept;  // entries no command but discarding all may take
  } trees[] = {
      {"a tracked edit alone", [](const TempRepo&) {}, {}},
      {"tracked changes of every kind",
       [](const TempRepo& repo) {
         fs::remove(repo / "notes");
         fs::create_directory(repo / "notes");
         fs::remove(repo / "dir/x");
         fs::create_symlink("../a.txt", repo / "dir/x");
         repo.write("staged.txt", "staged\n");
         repo.git({"add", "--", "staged.txt"});
         fs::remove_all(repo / "sub");
       },
       {}},
      {"untracked and ignored entries elsewhere",
       [](const TempRepo& repo) {
         repo.write("scratch.txt", "mine\n");
         repo.write("local.env", "token=1\n");
         repo.write("scratch/deep/draft.txt", "mine\n");
         repo.write("dir/y.env", "token=2\n");
         repo.git({"init", "-q", "nested"});
         repo.write("nested/n.txt", "n\n");
       },
       {"scratch.txt", "local.env", "scratch/deep/draft.txt", "dir/y.env", "nested/n.txt"}},
  };
  struct Run {
    std::string command;
    Command run;
    bool clears_untracked = false;
  };
  std::vector<Run> runs;
  for (auto& c : whole_tree_family())
    if (c.command != "Stash & switch") runs.push_back({c.command, c.run, c.discards_untracked});
  for (const char* path : {"notes", "dir", "dir/x", "sub", "."}) {
    runs.push_back({std::string("discard_path ") + path,
                    [path](auto& r) { return message_of(discard_path_change(r, path, false)); }});
    if (std::string_view(path) != ".")
      runs.push_back(
          {std::string("restore_path ") + path, [path](auto& r) { return message_of(restore_path_to_head(r, path)); }});
  }
  for (const auto& t : trees) {
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(t.name) + " / " + run.command);
      TempRepo repo;
      copy_fixture(repo, true);
      t.make(repo);
      std::map<std::string, std::string> kept;
      for (const auto& name : t.kept) kept[name] = read_file(repo / name);
      EXPECT_EQ(run.run(repo.path()), "ok");
      for (const auto& [name, content] : kept) {
        if (run.clears_untracked && !name.ends_with(".env") && !name.starts_with("nested/")) continue;
        EXPECT_EQ(read_file(repo / name), content) << name;
      }
    }
  }
}

// An untracked file or link that holds just what would be written over it
// (its removal staged, the file kept) loses nothing.
TEST(WorkInTheWay, AnUntrackedCopyOfWhatIsWrittenIsNotRefused) {
  for (bool link : {false, true}) {
    struct Run {
      const char* command;
      Command run;
      bool git_refuses = false;  // and its refusal stands
    } runs[] = {
        {"stash_push", [](auto& r) { return message_of(stash_push(r, std::nullopt)); }},
        {"pull ff-only with autostash", [](auto& r) { return message_of(pull_current_branch(r, "ff-only", true)); },
         true},
        {"reset_to hard to HEAD", [](auto& r) { return message_of(reset_head_to(r, "HEAD", "hard")); }},
        {"discard_all", [](auto& r) { return message_of(discard_all_changes(r)); }},
        {"restore_path", [](auto& r) { return message_of(restore_path_to_head(r, "notes")); }},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(link ? "a link / " : "a file / ") + run.command);
      TempRepo repo;
      BareRemote origin;
      repo.commit_file("a.txt", "a\n", "base");
      if (link)
        fs::create_symlink("a.txt", repo / "notes");
      else
        repo.write("notes", "committed notes\n");
      repo.git({"add", "--", "notes"});
      repo.git({"commit", "-q", "-m", "notes"});
      origin.connect(repo);
      origin.push_commit_elsewhere("b.txt", "theirs\n");
      repo.git({"rm", "-q", "--cached", "--", "notes"});
      repo.write("a.txt", "edit\n");
      const std::string got = run.run(repo.path());
      if (run.git_refuses)
        EXPECT_NE(got.find("would be overwritten by reset"), std::string::npos) << got;
      else
        EXPECT_EQ(got, "ok");
      if (link)
        EXPECT_EQ(fs::read_symlink(repo / "notes"), "a.txt");
      else
        EXPECT_EQ(read_file(repo / "notes"), "committed notes\n");
    }
  }
  // Changed after its removal was staged, it is refused.
  TempRepo repo;
  repo.commit_file("notes", "committed notes\n", "notes");
  repo.git({"rm", "-q", "--cached", "--", "notes"});
  repo.write("notes", "committed notes, and more\n");
  EXPECT_EQ(message_of(stash_push(repo.path(), std::nullopt)), "'notes' is not tracked and would be overwritten");
  fs::remove(repo / "notes");
  fs::create_symlink("elsewhere", repo / "notes");
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), "notes")), "'notes' is not tracked and would be overwritten");
}

// A name that is not valid UTF-8 is looked at as git wrote it, and shown as
// the page shows it.
TEST(WorkInTheWay, ANameThatIsNotUtf8IsLookedAtAsItIs) {
  TempRepo repo;
  repo.commit_file("d\xff/x", "x\n", "folder");
  fs::remove_all(repo / "d\xff");
  repo.write("d\xff", "work\n");
  const RepoState before = state_of(repo);
  EXPECT_EQ(message_of(stash_push(repo.path(), std::nullopt)), "'d\xef\xbf\xbd' is now a file, and it is not tracked");
  EXPECT_EQ(message_of(reset_head_to(repo.path(), "HEAD", "hard")),
            "'d\xef\xbf\xbd' is now a file, and it is not tracked");
  EXPECT_EQ(state_of(repo), before);
}

// A folder of one branch where the other has a file, and the reverse, each
// tracked: git replaces what the index holds, which loses nothing unsaved.
TEST(WorkInTheWay, EntriesTheIndexTracksMayBeReplaced) {
  TempRepo repo;
  const std::string file = repo.commit_file("notes", "n\n", "notes");
  repo.git({"switch", "-q", "-c", "dir"});
  repo.git({"rm", "-q", "--", "notes"});
  const std::string folder = repo.commit_file("notes/t.txt", "t\n", "a folder");
  ASSERT_EQ(message_of(switch_force(repo.path(), "main")), "ok");
  EXPECT_EQ(read_file(repo / "notes"), "n\n");
  ASSERT_EQ(message_of(switch_force(repo.path(), "dir")), "ok");
  EXPECT_EQ(read_file(repo / "notes/t.txt"), "t\n");
  ASSERT_EQ(message_of(reset_head_to(repo.path(), file, "hard")), "ok");
  EXPECT_EQ(read_file(repo / "notes"), "n\n");
  ASSERT_EQ(message_of(reset_head_to(repo.path(), folder, "hard")), "ok");
  EXPECT_EQ(read_file(repo / "notes/t.txt"), "t\n");

  // Stash and pop round a plain edit.
  repo.write("notes/t.txt", "edit\n");
  ASSERT_EQ(message_of(stash_push(repo.path(), std::nullopt)), "ok");
  EXPECT_EQ(read_file(repo / "notes/t.txt"), "t\n");
  ASSERT_EQ(message_of(stash_pop(repo.path(), "stash@{0}")), "ok");
  EXPECT_EQ(read_file(repo / "notes/t.txt"), "edit\n");
}

TEST(EntriesGoneFromWorkTree, KeepsWhatTheSourceHoldsAndTheWorkTreeLacks) {
  const std::string z(1, '\0');
  const std::string zero(40, '0');
  const std::string sha(40, 'a');
  struct Case {
    std::string raw;
    std::vector<GoneEntry> want;
  } cases[] = {
      {"", {}},
      {":100644 000000 " + sha + " " + zero + " D" + z + "notes" + z, {{"notes", false, false, false, sha}}},
      {":100755 000000 " + sha + " " + zero + " D" + z + "run.sh" + z + ":120000 000000 " + sha + " " + zero + " D" +
           z + "a link" + z,
       {{"run.sh", false, false, false, sha}, {"a link", false, false, true, sha}}},
      // A submodule deleted, or a file in its place; a file the source
      // lacks, a changed file and a file turned into a link: none of those.
      {":160000 000000 " + sha + " " + zero + " D" + z + "sub" + z + ":160000 100644 " + sha + " " + zero + " T" + z +
           "other sub" + z + ":000000 100644 " + zero + " " + zero + " A" + z + "new" + z + ":100644 100644 " + sha +
           " " + zero + " M" + z + "box/notes" + z + ":100644 120000 " + sha + " " + zero + " T" + z + "linked" + z,
       {{"sub", true, false, false, sha}, {"other sub", true, true, false, sha}}},
      {":100644 000000 " + sha + " " + zero + " D" + z + "name\nwith a line feed" + z,
       {{"name\nwith a line feed", false, false, false, sha}}},
      // Cut short: a header without its path.
      {":100644 000000 " + sha + " " + zero + " D" + z, {}},
  };
  for (const auto& c : cases) {
    auto got = entries_gone_from_work_tree(c.raw);
    ASSERT_EQ(got.size(), c.want.size()) << testing::PrintToString(c.raw);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.want[i].path);
      EXPECT_EQ(got[i].submodule, c.want[i].submodule) << got[i].path;
      EXPECT_EQ(got[i].retyped, c.want[i].retyped) << got[i].path;
      EXPECT_EQ(got[i].link, c.want[i].link) << got[i].path;
      EXPECT_EQ(got[i].blob, c.want[i].blob) << got[i].path;
    }
  }
}

// Resolved and staged, a stopped operation still waits for its commit; a
// stash would take the staged result and end the operation without a word.
TEST(StashDuringStoppedOperation, IsRefusedWithTheOperationNamed) {
  struct Kind {
    const char* name;
    std::vector<std::string> start;
    const char* marker;
    std::string refusal;
  } kinds[] = {
      {"merge",
       {"merge", "-q", "other"},
       ".git/MERGE_HEAD",
       "A merge is in progress: finish or abort it before stashing"},
      {"cherry-pick",
       {"cherry-pick", "other"},
       ".git/CHERRY_PICK_HEAD",
       "A cherry-pick is in progress: finish or abort it before stashing"},
      {"revert",
       {"revert", "--no-edit", "other"},
       ".git/REVERT_HEAD",
       "A revert is in progress: finish or abort it before stashing"},
      {"rebase",
       {"rebase", "other"},
       ".git/rebase-merge",
       "A rebase is in progress: finish or abort it before stashing"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("a.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("a.txt", "ours\n", "ours");
    ASSERT_NE(repo.git_raw(k.start).code, 0);
    ASSERT_TRUE(fs::exists(repo / k.marker));
    repo.write("a.txt", "resolved\n");
    repo.git({"add", "--", "a.txt"});
    const RepoState before = state_of(repo);
    EXPECT_EQ(message_of(stash_push(repo.path(), std::nullopt)), k.refusal);
    EXPECT_EQ(state_of(repo), before);
    EXPECT_TRUE(fs::exists(repo / k.marker));
  }
}

}  // namespace
}  // namespace bw
