#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "core/git/paths.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;

std::string message_of(const GitResult<void>& r) { return r ? "ok" : git_error_message(r.error()); }

TEST(PathsTest, ValidatesRelativePaths) {
  const std::string prefix = "Could not parse git output: ";
  struct Case {
    std::string path;
    std::string result;
  } cases[] = {
      {"", prefix + "empty repository path"},
      {"   ", prefix + "empty repository path"},
      {"/etc/passwd", prefix + "absolute paths are not allowed here"},
      {"..", prefix + "paths must stay inside the repository"},
      {"../x", prefix + "paths must stay inside the repository"},
      {"a/../b", prefix + "paths must stay inside the repository"},
      {"a/..", prefix + "paths must stay inside the repository"},
      {"a/b.txt", "ok"},
      {" leading space", "ok"},
      {"./a", "ok"},
      {".", "ok"},
      {"a//b", "ok"},
      {"..a/b..", "ok"},
      {"*.c", "ok"},
      {std::string("a\0zzz", 5), prefix + "paths must not hold a NUL character"},
      {std::string("\0", 1), prefix + "paths must not hold a NUL character"},
      {".git/HEAD", "ok"},  // reading is fine; writing is checked below
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(validate_repo_relative_path(c.path)), c.result) << c.path;
}

TEST(PathsTest, WritePathsStayOutOfTheGitFolder) {
  const std::string refused = "Could not parse git output: refusing to modify the .git directory";
  struct Case {
    std::string path;
    std::string result;
  } cases[] = {
      {".git", refused},
      {".git/HEAD", refused},
      {"./.git/config", refused},
      {"sub/.git/index", refused},
      {".GIT/hooks/pre-commit", refused},
      {"a/.Git", refused},
      {".git/", refused},
      {".gitignore", "ok"},
      {"x.git/y", "ok"},
      {".github/workflows/ci.yml", "ok"},
      {"../.git", "Could not parse git output: paths must stay inside the repository"},
      {std::string("a\0/.git", 7), "Could not parse git output: paths must not hold a NUL character"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(validate_repo_write_path(c.path)), c.result) << c.path;
}

TEST(PathsTest, NewEntriesAreNamedPlainly) {
  const std::string prefix = "Could not parse git output: ";
  struct Case {
    std::string path;
    std::string result;
  } cases[] = {
      {"x", "ok"},
      {"a/b/c.txt", "ok"},
      {".hidden/x", "ok"},
      {"a b/ c", "ok"},
      {"*?[].txt", "ok"},
      {"x/", prefix + "'x/' is not a valid name: it ends in \"/\""},
      {"a//b", prefix + "'a//b' is not a valid name: it holds an empty or \".\" part"},
      {"./x", prefix + "'./x' is not a valid name: it holds an empty or \".\" part"},
      {"a/.", prefix + "'a/.' is not a valid name: it holds an empty or \".\" part"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(refuse_unplain_new_path(c.path)), c.result) << c.path;
}

TEST(PathsTest, OpenedParentAndFileAreTheCheckedOnes) {
  test::isolate_git_environment();
  test::TempRepo repo;
  test::TempDir outside;
  repo.write("dir/inner.txt", "inner");
  test::write_file(outside / "secret.txt", "secret");
  ASSERT_EQ(::symlink(outside.path().c_str(), (repo / "out").c_str()), 0);
  ASSERT_EQ(::symlink("dir/inner.txt", (repo / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (repo / "far.txt").c_str()), 0);

  auto parent = open_existing_entry(repo.path(), "dir/inner.txt");
  ASSERT_TRUE(parent) << git_error_message(parent.error());
  EXPECT_EQ(parent->entry.name, "inner.txt");
  EXPECT_EQ(parent->path.normal, "dir/inner.txt");
  auto through_link = open_existing_entry(repo.path(), "out/secret.txt");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error(), GitError::parse("refusing to write outside the repository"));

  bool missing = false;
  auto inside = open_repo_file(repo.path(), "link.txt", O_RDONLY, missing);
  EXPECT_TRUE(inside) << git_error_message(inside.error());
  auto far = open_repo_file(repo.path(), "far.txt", O_RDONLY, missing);
  ASSERT_FALSE(far);
  EXPECT_FALSE(missing);
  auto none = open_repo_file(repo.path(), "dir/none.txt", O_RDONLY, missing);
  ASSERT_FALSE(none);
  EXPECT_TRUE(missing);
}

TEST(PathsTest, RepoRootKeepsTheExactFolderName) {
  test::isolate_git_environment();
  test::TempDir parent;
  const std::string folder = parent / "ends with space ";
  fs::create_directories(folder + "/sub");
  auto init = run_git(folder, {"init", "-q"}, GitAccess::change);
  ASSERT_TRUE(init.has_value());
  auto root = repo_root(folder + "/sub");
  ASSERT_TRUE(root.has_value()) << git_error_message(root.error());
  EXPECT_EQ(*root, fs::canonical(folder).string());
}

TEST(PathsTest, ResolveAndJoin) {
  test::TempRepo repo;
  repo.write("dir/file.txt", "x");
  test::TempDir outside;
  test::write_file(outside / "secret", "s");
  fs::create_symlink(outside.path(), repo / "escape");
  const std::string top = fs::canonical(repo.path()).string();

  auto file = resolve_repo_path(repo.path(), "dir/file.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, top + "/dir/file.txt");
  auto dot = resolve_repo_path(repo.path(), ".");
  ASSERT_TRUE(dot.has_value());
  EXPECT_EQ(*dot, top);

  auto escape = resolve_repo_path(repo.path(), "escape/secret");
  ASSERT_FALSE(escape.has_value());
  EXPECT_EQ(git_error_message(escape.error()),
            "Could not parse git output: refusing to access a path outside the repository");
  auto joined = join_repo_path(repo.path(), "escape/secret");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, top + "/escape/secret");

  auto missing = resolve_repo_path(repo.path(), "nope.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(git_error_message(missing.error()),
            "Could not parse git output: could not resolve repository path: No such file or directory");
  EXPECT_TRUE(join_repo_path(repo.path(), "nope.txt").has_value());

  // From a folder inside the work tree, both answer against its top.
  auto inner = join_repo_path(repo / "dir", "file.txt");
  ASSERT_TRUE(inner.has_value()) << git_error_message(inner.error());
  EXPECT_EQ(*inner, top + "/file.txt");
  auto inner_resolved = resolve_repo_path(repo / "dir", "dir/file.txt");
  ASSERT_TRUE(inner_resolved.has_value()) << git_error_message(inner_resolved.error());
  EXPECT_EQ(*inner_resolved, top + "/dir/file.txt");
}

TEST(PathsTest, SiblingWithTheSameNamePrefixIsOutside) {
  test::TempDir parent;
  const std::string top = parent / "repo";
  const std::string sibling = parent / "repo-other";
  fs::create_directories(sibling);
  test::write_file(sibling + "/f", "x");
  test::isolate_git_environment();
  fs::create_directories(top);
  ASSERT_TRUE(run_git(top, {"init", "-q"}, GitAccess::change).has_value());
  fs::create_symlink(sibling, top + "/link");
  auto r = resolve_repo_path(top, "link/f");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "refusing to access a path outside the repository");
}

TEST(PathsTest, FolderOutsideAnyWorkTree) {
  test::isolate_git_environment();
  test::TempDir dir;
  auto resolved = resolve_repo_path(dir.path(), "../bad");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().kind(), GitErrorKind::not_a_repo) << "git runs before the path check";
  auto joined = join_repo_path(dir.path(), "../bad");
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error().kind(), GitErrorKind::parse) << "the path check comes first";
  auto joined_ok = join_repo_path(dir.path(), "good");
  ASSERT_FALSE(joined_ok.has_value());
  EXPECT_EQ(joined_ok.error().kind(), GitErrorKind::not_a_repo);
}

}  // namespace
}  // namespace bw
