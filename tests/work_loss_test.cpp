// The commands that put a commit's files back in place wholesale (a stash,
// an autostash, a forced switch, a hard reset, discarding all) refuse first
// when git would take untracked or ignored files with a folder that stands
// where that commit holds a file; and a stash refuses to swallow a stopped
// merge, cherry-pick, revert or rebase.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "core/git/branch_ops.hpp"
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
using test::TempRepo;

template <class T>
std::string message_of(const GitResult<T>& r) {
  return r ? "ok" : r.error().text();
}

// Everything a command could change: the files, the index and the
// work tree's state as git reports it (ignored files too), the refs, the
// stash and the marker of a stopped operation.
struct RepoState {
  std::map<std::string, std::string> files;
  std::string status;
  std::string refs;
  std::string stashes;
  bool merging = false;

  bool operator==(const RepoState&) const = default;
};

void PrintTo(const RepoState& s, std::ostream* os) {
  *os << "\nfiles:";
  for (const auto& [name, content] : s.files) *os << "\n  " << name << ": " << testing::PrintToString(content);
  *os << "\nstatus:\n" << s.status << "refs:\n" << s.refs << "stashes:\n" << s.stashes << "merging: " << s.merging;
}

RepoState state_of(const TempRepo& repo) {
  return {test::tree_snapshot(repo.path()),
          repo.git({"status", "--porcelain=v2", "--branch", "--untracked-files=all", "--ignored"}),
          repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}), repo.git({"stash", "list"}),
          fs::exists(repo / ".git/MERGE_HEAD")};
}

using Command = std::function<std::string(const std::string& repo_path)>;
struct Case {
  const char* command;
  Command run;
};

// The whole family, as the page calls it. "Stash & switch" is the page's
// flow after a refused switch: stash, switch, pop; it must stop at the stash.
std::vector<Case> family() {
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
      {"discard_all", [](auto& r) { return message_of(discard_all_changes(r)); }},
      {"discard_all as the page calls it",
       [](auto& r) {
         Reply reply = call_command(CommandArgs("discard_all", Json{{"repoPath", r}}));
         if (reply.ok) return std::string("ok");
         // The page shows a refusal after the words of its kind.
         const std::string shown = reply.value["message"].template get<std::string>();
         const std::string lead = "Could not parse git output: ";
         if (reply.value["kind"] != "parse" || !shown.starts_with(lead)) return reply.value.dump();
         return shown.substr(lead.size());
       }},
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

// main commits "notes" (a file) and ignores "*.env"; "other" changes
// "notes", so a plain switch is refused; "feature" exists only on the
// remote, which is one commit ahead. Then "notes" becomes a folder holding
// what `fill` puts there.
void make_fixture(TempRepo& repo, const BareRemote& origin, const std::function<void(const TempRepo&)>& fill) {
  repo.write(".gitignore", "*.env\n");
  repo.write("a.txt", "a\n");
  repo.write("notes", "committed notes\n");
  repo.git({"add", "--", ".gitignore", "a.txt", "notes"});
  repo.git({"commit", "-q", "-m", "base"});
  repo.git({"switch", "-q", "-c", "other"});
  repo.commit_file("notes", "other notes\n", "other");
  repo.git({"switch", "-q", "-c", "feature", "main"});
  repo.commit_file("notes", "feature notes\n", "feature");
  repo.git({"switch", "-q", "main"});
  origin.connect(repo);
  repo.git({"push", "-q", "origin", "feature"});
  repo.git({"branch", "-q", "-D", "feature"});
  origin.push_commit_elsewhere("b.txt", "theirs\n");
  fs::remove(repo / "notes");
  fs::create_directory(repo / "notes");
  fill(repo);
}

void expect_family_refuses(const std::function<void(const TempRepo&)>& fill) {
  const std::string refusal = "'notes' is now a folder, and untracked files are in it";
  for (const auto& c : family()) {
    SCOPED_TRACE(c.command);
    TempRepo repo;
    BareRemote origin;
    make_fixture(repo, origin, fill);
    const RepoState before = state_of(repo);
    EXPECT_EQ(c.run(repo.path()), refusal);
    EXPECT_EQ(state_of(repo), before);
  }
}

TEST(FolderOverCommittedFile, EveryCommandThatResetsTheWorkTreeRefusesAndKeepsItsFiles) {
  SCOPED_TRACE("an untracked draft and an ignored file");
  expect_family_refuses([](const TempRepo& repo) {
    repo.write("notes/today.txt", "work\n");
    repo.write("notes/local.env", "token=1\n");
  });
}

// "Discard all" keeps ignored files, so one alone is worth refusing for.
TEST(FolderOverCommittedFile, AnIgnoredFileAloneIsCountedToo) {
  expect_family_refuses([](const TempRepo& repo) { repo.write("notes/deep/local.env", "token=1\n"); });
}

// git lists nothing below a folder that is a repository of its own, yet a
// reset deletes it whole.
TEST(FolderOverCommittedFile, ARepositoryOfItsOwnIsCountedToo) {
  expect_family_refuses([](const TempRepo& repo) {
    repo.git({"init", "-q", "notes"});
    repo.write("notes/draft.txt", "work\n");
  });
}

// HEAD no longer holds "notes", so the folder is plainly untracked; the
// target of a reset or forced switch holds it as a file, and putting that
// file in place would delete the folder.
TEST(FolderOverCommittedFile, TheTargetOfAResetOrForcedSwitchCountsWhereHeadHasNoFile) {
  auto make = [](TempRepo& repo) {
    repo.commit_file("notes", "n\n", "notes");
    repo.git({"branch", "-q", "keep"});
    repo.git({"rm", "-q", "--", "notes"});
    repo.git({"commit", "-q", "-m", "no notes"});
    repo.write("notes/today.txt", "work\n");
  };
  const std::string refusal = "'notes' is now a folder, and untracked files are in it";
  struct Target {
    const char* command;
    Command run;
    std::string want;
  } cases[] = {
      {"reset_to hard", [](auto& r) { return message_of(reset_head_to(r, "keep", "hard")); }, refusal},
      {"switch_force", [](auto& r) { return message_of(switch_force(r, "keep")); }, refusal},
      // Nothing of HEAD stands where the folder is: these keep it.
      {"reset_to mixed", [](auto& r) { return message_of(reset_head_to(r, "keep", "mixed")); }, "ok"},
      {"reset_to hard to HEAD", [](auto& r) { return message_of(reset_head_to(r, "HEAD", "hard")); }, "ok"},
      {"discard_all", [](auto& r) { return message_of(discard_all_changes(r)); }, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TempRepo repo;
    make(repo);
    const RepoState before = state_of(repo);
    EXPECT_EQ(c.run(repo.path()), c.want);
    if (c.want != "ok") {
      EXPECT_EQ(state_of(repo), before);
    }
    if (std::string(c.command) != "discard_all") {
      EXPECT_EQ(read_file(repo / "notes/today.txt"), "work\n");
    }
  }
}

// What the check must let through: a folder that is empty, a link, or
// holds only files the index tracks (a folder in one branch, a file in the
// other), and plain changes.
TEST(FolderOverCommittedFile, OrdinaryResetsSwitchesAndStashesStillWork) {
  {
    SCOPED_TRACE("plain edits: stash and pop, autostash pull, hard reset, discard all");
    TempRepo repo;
    BareRemote origin;
    repo.commit_file("a.txt", "a\n", "base");
    origin.connect(repo);
    origin.push_commit_elsewhere("b.txt", "theirs\n");
    repo.write("a.txt", "edit\n");
    ASSERT_EQ(message_of(stash_push(repo.path(), std::nullopt)), "ok");
    EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
    ASSERT_EQ(message_of(stash_pop(repo.path(), "stash@{0}")), "ok");
    EXPECT_EQ(read_file(repo / "a.txt"), "edit\n");
    ASSERT_TRUE(pull_current_branch(repo.path(), "ff-only", true));
    EXPECT_EQ(read_file(repo / "a.txt"), "edit\n");
    EXPECT_EQ(read_file(repo / "b.txt"), "theirs\n");
    ASSERT_EQ(message_of(reset_head_to(repo.path(), "HEAD", "hard")), "ok");
    EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
    repo.write("a.txt", "again\n");
    repo.write("new.txt", "untracked\n");
    ASSERT_EQ(message_of(discard_all_changes(repo.path())), "ok");
    EXPECT_EQ(read_file(repo / "a.txt"), "a\n");
    EXPECT_FALSE(fs::exists(repo / "new.txt"));
  }
  {
    SCOPED_TRACE("an empty folder or a link where the file was");
    for (bool link : {false, true}) {
      TempRepo repo;
      repo.commit_file("notes", "n\n", "notes");
      repo.write("elsewhere/kept.txt", "kept\n");
      fs::remove(repo / "notes");
      if (link)
        fs::create_directory_symlink("elsewhere", repo / "notes");
      else
        fs::create_directory(repo / "notes");
      ASSERT_EQ(message_of(stash_push(repo.path(), std::nullopt)), "ok") << link;
      EXPECT_EQ(read_file(repo / "notes"), "n\n");
      EXPECT_EQ(read_file(repo / "elsewhere/kept.txt"), "kept\n");
    }
  }
  {
    SCOPED_TRACE("a tracked folder where the target has a file");
    TempRepo repo;
    repo.commit_file("notes", "n\n", "notes");
    repo.git({"switch", "-q", "-c", "dir"});
    repo.git({"rm", "-q", "--", "notes"});
    repo.commit_file("notes/t.txt", "t\n", "a folder");
    ASSERT_EQ(message_of(switch_force(repo.path(), "main")), "ok");
    EXPECT_EQ(read_file(repo / "notes"), "n\n");
    repo.git({"switch", "-q", "dir"});
    ASSERT_EQ(message_of(reset_head_to(repo.path(), "main", "hard")), "ok");
    EXPECT_EQ(read_file(repo / "notes"), "n\n");
  }
}

TEST(FilesGoneFromWorkTree, KeepsDeletedFilesAndLinksOfTheTree) {
  const std::string z(1, '\0');
  const std::string zero(40, '0');
  const std::string sha(40, 'a');
  struct Case {
    std::string raw;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {":100644 000000 " + sha + " " + zero + " D" + z + "notes" + z, {"notes"}},
      {":100755 000000 " + sha + " " + zero + " D" + z + "run.sh" + z + ":120000 000000 " + sha + " " + zero + " D" +
           z + "a link" + z,
       {"run.sh", "a link"}},
      // A submodule, a file the tree lacks, and a changed file: none gone.
      {":160000 000000 " + sha + " " + zero + " D" + z + "sub" + z + ":000000 100644 " + zero + " " + zero + " A" + z +
           "new" + z + ":100644 100644 " + sha + " " + zero + " M" + z + "box/notes" + z,
       {}},
      {":100644 000000 " + sha + " " + zero + " D" + z + "name\nwith a line feed" + z, {"name\nwith a line feed"}},
      // Cut short: a header without its path.
      {":100644 000000 " + sha + " " + zero + " D" + z, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(files_gone_from_work_tree(c.raw), c.want) << testing::PrintToString(c.raw);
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
