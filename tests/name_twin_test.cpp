// "\xff.txt" reaches the page as "\uFFFD.txt". A command sent with that name
// must not act on, or answer for, the file that really has it while the
// other one exists anywhere the page could have read it from: on disk, in
// the index (a staged file) or in HEAD (a deleted row).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/git/commit_files.hpp"
#include "core/git/diff.hpp"
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/log.hpp"
#include "core/git/staging.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempRepo;

template <class T>
std::string message_of(const GitResult<T>& r) {
  return r ? "ok" : r.error().text();
}

const std::string kTwin = "\xff.txt";
const std::string kShown = "\xef\xbf\xbd.txt";
// A name for a new entry, whose twin alone exists.
const std::string kNewTwin = "\xff.new";
const std::string kNewShown = "\xef\xbf\xbd.new";

struct Command {
  const char* name;
  std::function<std::string(const std::string& repo, const std::string& commit)> run;
};

std::vector<Command> path_commands() {
  return {
      {"get_diff", [](auto& r, auto&) { return message_of(get_diff(r, kShown, false)); }},
      {"get_diff staged", [](auto& r, auto&) { return message_of(get_diff(r, kShown, true)); }},
      {"get_file_versions", [](auto& r, auto&) { return message_of(get_file_versions(r, kShown, "unstaged")); }},
      {"get_file_versions staged", [](auto& r, auto&) { return message_of(get_file_versions(r, kShown, "staged")); }},
      {"get_file_content", [](auto& r, auto&) { return message_of(read_file_content(r, kShown)); }},
      {"file_log", [](auto& r, auto&) { return message_of(file_log(r, kShown, 10)); }},
      {"commit_file_diff", [](auto& r, auto& commit) { return message_of(commit_file_diff(r, commit, kShown)); }},
      {"write_file", [](auto& r, auto&) { return message_of(write_file_atomically(r, kShown, "new")); }},
      {"write_file of a new name", [](auto& r, auto&) { return message_of(write_file_atomically(r, kNewShown, "x")); }},
      {"create_file", [](auto& r, auto&) { return message_of(make_empty_file(r, kNewShown)); }},
      {"create_dir", [](auto& r, auto&) { return message_of(make_folder(r, kNewShown)); }},
      {"rename_path from", [](auto& r, auto&) { return message_of(move_path(r, kShown, "moved.txt")); }},
      {"rename_path to", [](auto& r, auto&) { return message_of(move_path(r, "a.txt", kNewShown)); }},
      {"delete_path", [](auto& r, auto&) { return message_of(remove_path(r, kShown)); }},
      {"duplicate_path", [](auto& r, auto&) { return message_of(copy_to_free_name(r, kShown)); }},
      {"restore_path", [](auto& r, auto&) { return message_of(restore_path_to_head(r, kShown)); }},
      {"stage_path", [](auto& r, auto&) { return message_of(stage_in_index(r, kShown, false)); }},
      {"unstage_path", [](auto& r, auto&) { return message_of(unstage_in_index(r, kShown)); }},
      {"discard_path", [](auto& r, auto&) { return message_of(discard_path_change(r, kShown, false)); }},
      {"discard_path untracked", [](auto& r, auto&) { return message_of(discard_path_change(r, kShown, true)); }},
      {"discard_path in a folder",
       [](auto& r, auto&) { return message_of(discard_path_change(r, "dir/" + kShown, false)); }},
  };
}

enum class Where { nowhere, disk, index, head };

// The file really named "\uFFFD.txt" is committed (in "dir/" too) and
// changed; the twins are put where `where` says. Answers the commit that
// added the real files.
std::string make_repo(const TempRepo& repo, Where where) {
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("dir/" + kShown, "committed\n");
  repo.git({"add", "--", "dir/" + kShown});
  const std::string commit = repo.commit_file(kShown, "committed\n", "named");
  const std::vector<std::string> twins{kTwin, kNewTwin, "dir/" + kTwin};
  if (where != Where::nowhere) {
    for (const auto& twin : twins) repo.write(twin, "bad bytes\n");
  }
  if (where == Where::index || where == Where::head) {
    repo.git({"add", "--", kTwin, kNewTwin, "dir/" + kTwin});
    if (where == Where::head) {
      repo.git({"commit", "-q", "-m", "twins"});
      repo.git({"rm", "-q", "--cached", "--", kTwin, kNewTwin, "dir/" + kTwin});
    }
    for (const auto& twin : twins) fs::remove(repo / twin);
  }
  repo.write(kShown, "replacement\n");
  repo.write("dir/" + kShown, "replacement\n");
  return commit;
}

TEST(NameShownAsReplacement, EveryCommandByPathRefusesWhereverTheTwinIs) {
  const std::string refusal = "refusing to act on a name that is not valid UTF-8";
  for (Where where : {Where::disk, Where::index, Where::head}) {
    const char* place = where == Where::disk ? "on disk" : where == Where::index ? "in the index only" : "in HEAD only";
    for (const auto& c : path_commands()) {
      SCOPED_TRACE(std::string(c.name) + ", the twin " + place);
      TempRepo repo;
      const std::string commit = make_repo(repo, where);
      const auto files = test::tree_snapshot(repo.path());
      const std::string index = repo.git({"ls-files", "-s"});
      const std::string status = repo.git({"status", "--porcelain", "--untracked-files=all"});
      EXPECT_EQ(c.run(repo.path(), commit), refusal);
      EXPECT_EQ(test::tree_snapshot(repo.path()), files);
      EXPECT_EQ(repo.git({"ls-files", "-s"}), index);
      EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}), status);
    }
  }
}

// Alone, the file really named so is acted on and read as any other.
TEST(NameShownAsReplacement, WithoutATwinEveryCommandByPathWorks) {
  for (const auto& c : path_commands()) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    const std::string commit = make_repo(repo, Where::nowhere);
    EXPECT_EQ(c.run(repo.path(), commit), "ok");
  }
  // And it is the one read.
  TempRepo repo;
  const std::string commit = make_repo(repo, Where::nowhere);
  auto diff = get_diff(repo.path(), kShown, false);
  ASSERT_TRUE(diff) << diff.error().text();
  EXPECT_NE(diff->find("+replacement"), std::string::npos);
  auto shown = commit_file_diff(repo.path(), commit, kShown);
  ASSERT_TRUE(shown) << shown.error().text();
  EXPECT_NE(shown->find("+committed"), std::string::npos);
  auto log = file_log(repo.path(), kShown, 10);
  ASSERT_TRUE(log) << log.error().text();
  EXPECT_EQ(log->size(), 1u);
  EXPECT_EQ(message_of(restore_path_to_head(repo.path(), kShown)), "ok");
  EXPECT_EQ(read_file(repo / kShown), "committed\n");
}

// A twin that only an older commit holds: that commit's row is refused, the
// current file's are not.
TEST(NameShownAsReplacement, ACommitsRowAsksThatCommitToo) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const std::string old = repo.commit_file(kTwin, "bad bytes\n", "twin");
  repo.git({"rm", "-q", "--", kTwin});
  repo.git({"commit", "-q", "-m", "twin gone"});
  repo.commit_file(kShown, "committed\n", "named");
  EXPECT_EQ(message_of(commit_file_diff(repo.path(), old, kShown)),
            "refusing to act on a name that is not valid UTF-8");
  EXPECT_EQ(message_of(commit_file_diff(repo.path(), "HEAD", kShown)), "ok");
  EXPECT_EQ(message_of(get_diff(repo.path(), kShown, false)), "ok");
}

}  // namespace
}  // namespace bw
