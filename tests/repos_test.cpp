/*
 * Checks how folders become repository records: the pure helpers that derive an id, a display name
 * and a clone's folder name from text, then the three entry points that add, clone or create a
 * repository on disk. The disk tests run real git in temporary folders and compare against
 * canonical paths, because a record carries git's resolved top level and not the spelling passed
 * in. The last test sends the same operations through the command layer and compares the replies
 * as JSON.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/repos.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// Pins the hash to fixed results, so a change of algorithm or formatting shows up here. The id is
// printed without padding: the last row gives 14 hex digits where the others give 16, so code must
// not count on a fixed length.
TEST(RepoId, MatchesKnownValues) {
  struct Case {
    const char* path;
    const char* id;
  } cases[] = {
      {"/tmp/r", "bf52e52094e3f7c3"},
      {"abc", "ef09e0f4895a251d"},
      {"C:/work/repo", "93a2e053ce71ca86"},
      {"C:/work/ep", "c18b6a1630e055"},  // leading zeros dropped
  };
  for (const auto& c : cases) EXPECT_EQ(repo_id(c.path), c.id) << c.path;
  // The id covers the exact text: a trailing blank is another repository.
  EXPECT_NE(repo_id("/tmp/r "), repo_id("/tmp/r"));
}

// A path with nothing after its last slash is its own name, so the roots "C:/" and "/" stay whole
// and never become empty.
TEST(RepoDisplayName, IsTheLastPiece) {
  EXPECT_EQ(repo_display_name("C:/work/repo"), "repo");
  EXPECT_EQ(repo_display_name("/home/ada/my project "), "my project ");
  EXPECT_EQ(repo_display_name("C:/"), "C:/");
  EXPECT_EQ(repo_display_name("/"), "/");
}

TEST(CloneFolderName, FollowsTheAddress) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://example.com/owner/repo.git", "repo"},
      {"https://example.com/owner/repo.git/", "repo"},
      {"https://example.com/owner/repo.git.git", "repo"},
      {"https://example.com/owner/.git", "repository"},
      {"  https://example.com/owner/repo.git \n", "repo"},
      {"git@example.com:owner/repo.git", "repo"},
      {"git@example.com:repo.git", "repo"},
      {"plainname", "plainname"},
      {"", "repository"},
  };
  for (const auto& c : cases) EXPECT_EQ(clone_folder_name(c.url), c.name) << c.url;
}

TEST(RepoFromFolder, RegistersTheTopLevelOfASubfolder) {
  TempRepo repo;
  repo.write("src/deep/file.txt", "x");
  // The temporary folder may itself be reached through a link, so the expected path is resolved
  // before it is compared.
  const std::string top = fs::canonical(repo.path()).string();

  auto from_sub = repo_from_folder(repo / "src/deep");
  ASSERT_TRUE(from_sub) << git_error_message(from_sub.error());
  EXPECT_EQ(from_sub->path, top);
  EXPECT_EQ(from_sub->id, repo_id(top));
  EXPECT_EQ(from_sub->display_name, fs::path(top).filename().string());

  auto from_top = repo_from_folder(repo.path());
  ASSERT_TRUE(from_top);
  // Both ways in must give equal records, or one repository could be registered twice.
  EXPECT_EQ(*from_top, *from_sub);
}

// Trimming white space from the path anywhere on the way would name a folder that does not exist
// and change the id with it.
TEST(RepoFromFolder, KeepsAFolderNameEndingInABlank) {
  TempDir dir;
  const std::string folder = dir / "spaced ";
  fs::create_directories(folder);
  // The run below inherits this process's environment, so the isolation has to come first.
  test::isolate_git_environment();
  ASSERT_TRUE(run_git(folder, {"init", "-q"}, GitAccess::change));

  auto repo = repo_from_folder(folder);
  ASSERT_TRUE(repo) << git_error_message(repo.error());
  EXPECT_EQ(repo->path, fs::canonical(folder).string());
  EXPECT_EQ(repo->display_name, "spaced ");
  EXPECT_EQ(repo->id, repo_id(repo->path));
}

// A path inside ".git" and a bare repository do belong to a repository, but neither has a work
// tree, so they are refused like the plain folder. The error names the folder as it was passed.
TEST(RepoFromFolder, RefusesFoldersThatAreNoWorkTree) {
  TempDir plain;
  TempRepo work;
  TempRepo bare(true);
  for (const std::string& folder : {plain.path(), work / ".git", bare.path()}) {
    auto repo = repo_from_folder(folder);
    ASSERT_FALSE(repo) << folder;
    EXPECT_EQ(repo.error(), GitError::not_a_repo(folder));
  }
}

TEST(RepoFromFolder, ShowsGitsReasonForDubiousOwnership) {
  TempRepo repo;
  // Makes git treat the repository as owned by another user, which a test could not otherwise
  // arrange without a second account.
  test::ScopedEnv different_owner("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
  auto result = repo_from_folder(repo.path());
  ASSERT_FALSE(result);
  // The kind must not be not_a_repo here: the repository exists, and git's text names the setting
  // that would let it be used.
  EXPECT_EQ(result.error().kind(), GitErrorKind::git);
  EXPECT_NE(git_error_message(result.error()).find("dubious ownership"), std::string::npos);
  EXPECT_NE(git_error_message(result.error()).find("safe.directory"), std::string::npos);
}

TEST(RepoFromFolder, MissingFolderIsASpawnFailure) {
  TempDir dir;
  auto result = repo_from_folder(dir / "absent");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), GitErrorKind::spawn);
}

TEST(CloneIntoFolder, ClonesABareRemote) {
  TempRepo source;
  source.commit_file("a.txt", "a\n", "first");
  test::BareRemote remote;
  remote.connect(source);
  TempDir parent;

  // The added slash must not end up as an empty folder name.
  auto repo = clone_into_folder(remote.path() + "/", parent.path());
  ASSERT_TRUE(repo) << git_error_message(repo.error());
  const std::string name = fs::path(remote.path()).filename().string();
  EXPECT_EQ(repo->path, fs::canonical(parent / name).string());
  EXPECT_EQ(repo->display_name, name);
  // The file's content shows that the clone also checked out its work tree.
  EXPECT_EQ(test::read_file(parent / (name + "/a.txt")), "a\n");
}

TEST(CloneIntoFolder, RefusesAnExistingName) {
  TempDir parent;
  fs::create_directories(parent / "repo");
  test::write_file(parent / "repo/keep.txt", "mine");

  // The ".invalid" domain never resolves, so this exact message can only come from a check made
  // before any download.
  auto repo = clone_into_folder("https://example.invalid/owner/repo.git", parent.path());
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error(), GitError::git(1, "A folder named \"repo\" already exists here. Choose another location."));
  EXPECT_EQ(test::read_file(parent / "repo/keep.txt"), "mine");
}

TEST(CloneIntoFolder, AddressBeginningWithADashIsNoOption) {
  test::isolate_git_environment();
  TempDir parent;
  // Read as an option, this text would have git run `touch pwned` as its upload-pack command. Kind
  // git shows that git was started and failed on the text, and the missing file shows that the
  // command did not run.
  auto repo = clone_into_folder("--upload-pack=touch pwned", parent.path());
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error().kind(), GitErrorKind::git);
  EXPECT_FALSE(fs::exists(parent / "pwned"));
}

TEST(Registry, RelativeOrEmptyFoldersAreRefused) {
  // Git would otherwise run in the program's own working folder.
  for (const std::string folder : {"", "relative/dir", "."}) {
    // One error value serves all three entry points, so they have to refuse with the same kind and
    // text.
    const GitError refused = GitError::parse("the folder must be given as an absolute path");
    auto added = repo_from_folder(folder);
    ASSERT_FALSE(added) << folder;
    EXPECT_EQ(added.error(), refused);
    auto made = init_in_folder(folder);
    ASSERT_FALSE(made) << folder;
    EXPECT_EQ(made.error(), refused);
    auto cloned = clone_into_folder("https://example.invalid/r.git", folder);
    ASSERT_FALSE(cloned) << folder;
    EXPECT_EQ(cloned.error(), refused);
  }
}

TEST(InitInFolder, CreatesARepository) {
  test::isolate_git_environment();
  TempDir dir;
  auto repo = init_in_folder(dir.path());
  ASSERT_TRUE(repo) << git_error_message(repo.error());
  EXPECT_EQ(repo->path, fs::canonical(dir.path()).string());
  EXPECT_TRUE(fs::is_directory(dir / ".git"));
}

TEST(RepoHandlers, AnswerTheRecordOrTheFailure) {
  TempRepo repo;
  Json body = {{"path", repo.path()}};
  Reply reply = call_command(CommandArgs("add_repo", body));
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const std::string top = fs::canonical(repo.path()).string();
  // Comparing the dumps pins the field names as well as the values.
  EXPECT_EQ(reply.value.dump(),
            Json({{"id", repo_id(top)}, {"path", top}, {"display_name", fs::path(top).filename().string()}}).dump());

  TempDir plain;
  // Missing arguments are answered with a plain string, while a failed git operation below is
  // answered with an object holding a kind and a message. The receiver has to handle both shapes.
  Reply refused = call_command(CommandArgs("init_repo", Json::object()));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.value.is_string());

  Reply not_repo = call_command(CommandArgs("add_repo", Json{{"path", plain.path()}}));
  ASSERT_FALSE(not_repo.ok);
  EXPECT_EQ(not_repo.value.dump(),
            Json({{"kind", "not_a_repo"}, {"message", "Not a git repository: " + plain.path()}}).dump());

  Reply clone = call_command(CommandArgs("clone_repo", Json{{"url", "x"}}));
  ASSERT_FALSE(clone.ok);
  // The argument is called "destParent" in the request, and the refusal must use that spelling.
  EXPECT_NE(clone.value.get<std::string>().find("destParent"), std::string::npos);
}

}  // namespace
}  // namespace bw
