/*
 * Checks what the git runner hands to its child process and how it turns the child's end into a
 * result. Most tests put a shell script named git first on PATH, so the script's output shows the
 * environment git would see, and its exit code, delay or odd bytes stand for git's behaviour. The
 * remaining tests use an empty PATH, real git or the error mapping alone. Variables are changed
 * for the whole process through scoped objects, so the runs have to happen while those objects are
 * alive.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/git/runner.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Puts a fake `git` first on PATH for the life of the object.
class FakeGit {
 public:
  // The script is written and made executable before PATH points at it. The old PATH stays behind
  // the new folder, because the scripts call tools such as env, grep and sleep.
  explicit FakeGit(const std::string& script) {
    test::write_file(dir_ / "git", "#!/bin/sh\n" + script);
    ::chmod((dir_ / "git").c_str(), 0755);
    // getenv returns null for an unset variable, and null must not be appended to a string.
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", dir_.path() + ":" + (path ? path : ""));
  }
  // Serves as an absolute working folder for the runs. It need not be a repository, since the
  // script never looks for one.
  const std::string& folder() const { return dir_.path(); }

 private:
  // Members are destroyed in reverse order, so PATH is restored before the folder it names is
  // removed.
  test::TempDir dir_;
  std::optional<test::ScopedEnv> path_;
};

TEST(RunnerTest, FixedEnvironmentForReadOnlyAndChangingRuns) {
  FakeGit git(
      "echo "
      "\"$GIT_TERMINAL_PROMPT|$LC_ALL|$GIT_EDITOR|$GIT_SEQUENCE_EDITOR|${GIT_OPTIONAL_LOCKS-unset}|$BRIMWATER_TEST_"
      "OWN\"\n");
  test::ScopedEnv own("BRIMWATER_TEST_OWN", "own");
  // Starts with the variable removed, whatever the caller's environment holds. The script's
  // "${GIT_OPTIONAL_LOCKS-unset}" then tells a missing variable from an empty one.
  std::optional<test::ScopedEnv> locks(std::in_place, "GIT_OPTIONAL_LOCKS", std::nullopt);
  auto read = run_git_stdout(git.folder(), {"status"}, GitAccess::read);
  auto change = run_git_stdout(git.folder(), {"commit"}, GitAccess::change);
  // emplace destroys the earlier object first, so its restore cannot overwrite the new value.
  locks.emplace("GIT_OPTIONAL_LOCKS", "1");
  auto inherited = run_git_stdout(git.folder(), {"commit"}, GitAccess::change);
  locks.reset();
  ASSERT_TRUE(read && change && inherited);
  // A read gets 0, which keeps git from taking locks only to refresh its index. A changing run
  // leaves the variable as it found it: absent in one case, the inherited 1 in the other.
  EXPECT_EQ(*read, "0|C|true|true|0|own\n");
  EXPECT_EQ(*change, "0|C|true|true|unset|own\n");
  EXPECT_EQ(*inherited, "0|C|true|true|1|own\n");
}

TEST(RunnerTest, TheLocaleIsAParameterOfTheRun) {
  FakeGit git("echo \"$LC_ALL|${LANGUAGE-unset}\"\n");
  test::ScopedEnv language("LANGUAGE", "de");
  auto speak = [&](GitLocale locale) {
    std::string out;
    auto run = run_git_streaming(git.folder(), {"grep"}, GitAccess::read,
                                 [&](std::string_view chunk) {
                                   out.append(chunk);
                                   return StreamControl::more;
                                 },
                                 {locale, nullptr});
    EXPECT_TRUE(run.has_value());
    return out;
  };
  auto plain = run_git_stdout(git.folder(), {"status"}, GitAccess::read);
  // Under "C" gettext ignores LANGUAGE; under C.UTF-8 it would translate
  // git's texts, so the run goes without it.
  EXPECT_EQ(speak(GitLocale::c), "C|de\n");
  EXPECT_EQ(speak(GitLocale::utf8), "C.UTF-8|unset\n");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, "C|de\n");
}

TEST(RunnerTest, ACancelledStreamingRunFailsAsCancelled) {
  // With exec the sleep takes over the shell's process, so ending that one process ends
  // everything. A separate sleep could live on and hold the output pipe open.
  FakeGit git("echo started; exec sleep 60\n");
  CancelHandle cancel;
  auto run = run_git_streaming(git.folder(), {"grep"}, GitAccess::read,
                               [&](std::string_view) {
                                 // Cancels from inside the callback on the first output and still
                                 // asks for more, so the end can only come from the handle and not
                                 // from the returned value.
                                 cancel.cancel();
                                 return StreamControl::more;
                               },
                               {GitLocale::utf8, &cancel});
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind(), GitErrorKind::cancelled);
  EXPECT_EQ(git_error_kind_name(run.error().kind()), "cancelled");
}

TEST(RunnerTest, ThreeShapesOfAFailedRun) {
  FakeGit git("printf 'partial'; printf 'error: something broke\\n' >&2; exit 1\n");
  auto raw = run_git_raw(git.folder(), {"x"}, GitAccess::read);
  // For the raw call a non-zero exit is still a value, with both streams untouched. Callers of it
  // have to look at the code themselves.
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->code, 1);
  EXPECT_EQ(raw->stdout_text, "partial");
  EXPECT_EQ(raw->stderr_text, "error: something broke\n");

  auto classified = run_git(git.folder(), {"x"}, GitAccess::read);
  ASSERT_FALSE(classified.has_value());
  // The classified error keeps the exit code and git's text without its final line feed. The
  // partial output is dropped.
  EXPECT_EQ(classified.error(), GitError::git(1, "error: something broke"));
  auto text = run_git_stdout(git.folder(), {"x"}, GitAccess::read);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), classified.error());
}

TEST(RunnerTest, DecodesOutputLossily) {
  FakeGit git("printf 'caf\\351\\000end'\n");
  auto out = run_git_stdout(git.folder(), {}, GitAccess::read);
  ASSERT_TRUE(out.has_value());
  // Byte 0xE9 is no valid UTF-8 here and becomes the three-byte replacement character, while the
  // NUL is kept: 3 + 3 + 1 + 3 = 10 bytes. The length is passed because a plain C string would end
  // at the NUL.
  EXPECT_EQ(*out, std::string("caf\xEF\xBF\xBD\0end", 10));
}

TEST(RunnerTest, TimeoutBecomesGitTimeout) {
  FakeGit git("sleep 10\n");
  auto out = run_git_raw_limited(git.folder(), {}, GitAccess::read, 1s);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(git_error_message(out.error()), "git timed out after 1 seconds.");
}

TEST(RunnerTest, MissingGitAndBadInputsAreSpawnErrors) {
  test::TempDir empty;
  std::optional<test::ScopedEnv> no_git(std::in_place, "PATH", empty.path());
  auto missing = run_git(empty.path(), {"status"}, GitAccess::read);
  // Puts PATH back before the remaining cases run.
  no_git.reset();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(git_error_message(missing.error()), "Could not run git: the `git` executable was not found on your PATH.");

  // Program arguments end at their first NUL, so git would receive only "a". The run is refused
  // instead of being started with a shortened argument.
  auto nul = run_git(empty.path(), {std::string("a\0b", 3)}, GitAccess::read);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().kind(), GitErrorKind::spawn);

  for (const char* relative : {"", ".", "repo", "./repo"}) {
    auto refused = run_git(relative, {"status"}, GitAccess::read);
    ASSERT_FALSE(refused.has_value()) << relative;
    // These are parse errors and not spawn errors: the folder's form is refused before a process
    // is started.
    EXPECT_EQ(refused.error(), GitError::parse("the folder must be given as an absolute path")) << relative;
  }

  auto folder = run_git("/nonexistent/brimwater", {"status"}, GitAccess::read);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind(), GitErrorKind::spawn);
  EXPECT_NE(git_error_message(folder.error()).find("/nonexistent/brimwater"), std::string::npos);
  // A missing folder and a missing program can both surface as "not found" from the system. The
  // message has to blame the folder, or the user would go looking for a git installation.
  EXPECT_EQ(git_error_message(folder.error()).find("not found on your PATH"), std::string::npos);
}

TEST(RunnerTest, RealGitOutsideAnyRepositoryIsNotARepo) {
  test::isolate_git_environment();
  test::TempDir dir;
  auto out = run_git(dir.path(), {"rev-parse", "--show-toplevel"}, GitAccess::read);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), GitErrorKind::not_a_repo);
  // Compares git's own English sentence, which holds because the runner fixes LC_ALL to C.
  EXPECT_EQ(git_error_message(out.error()),
            "Not a git repository: fatal: not a git repository (or any of the parent directories): .git");
}

TEST(RunnerTest, RepositorySelectingVariablesNeverReachGit) {
  // Prints names only, one to a line, so the checks below can look for a whole name.
  FakeGit git("env | grep -E '^(GIT_|BRIMWATER_TEST_OWN)' | cut -d= -f1 | sort\n");
  const char* removed[] = {"GIT_DIR",
                           "GIT_WORK_TREE",
                           "GIT_INDEX_FILE",
                           "GIT_OBJECT_DIRECTORY",
                           "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                           "GIT_COMMON_DIR",
                           "GIT_NAMESPACE",
                           "GIT_PREFIX",
                           "GIT_CONFIG",
                           "GIT_CONFIG_PARAMETERS",
                           "GIT_CONFIG_COUNT",
                           "GIT_CONFIG_KEY_0",
                           "GIT_CONFIG_VALUE_0",
                           "GIT_IMPLICIT_WORK_TREE",
                           "GIT_GRAFT_FILE",
                           "GIT_NO_REPLACE_OBJECTS",
                           "GIT_REPLACE_REF_BASE",
                           "GIT_SHALLOW_FILE",
                           "GIT_INTERNAL_SUPER_PREFIX",
                           "GIT_QUARANTINE_PATH"};
  std::vector<std::unique_ptr<test::ScopedEnv>> elsewhere;
  // Setting them all at once proves the removal for each name. A GIT_DIR that got through would
  // make git work on that repository instead of the folder passed in.
  for (const char* name : removed) elsewhere.push_back(std::make_unique<test::ScopedEnv>(name, "/elsewhere"));
  test::ScopedEnv own("BRIMWATER_TEST_OWN", "own");
  auto read = run_git_stdout(git.folder(), {"status"}, GitAccess::read);
  auto change = run_git_stdout(git.folder(), {"commit"}, GitAccess::change);
  elsewhere.clear();
  ASSERT_TRUE(read && change);
  // Only the fixed variables and the program's own are left (the fixture's
  // isolation variables may be there too).
  for (const std::string& out : {*read, *change}) {
    // The line feed closes the name: without it "GIT_CONFIG" would also match a longer name such
    // as "GIT_CONFIG_GLOBAL".
    for (const char* name : removed) EXPECT_EQ(out.find(std::string(name) + "\n"), std::string::npos) << name;
    EXPECT_NE(out.find("BRIMWATER_TEST_OWN\n"), std::string::npos);
    EXPECT_NE(out.find("GIT_TERMINAL_PROMPT\n"), std::string::npos);
  }
}

// A timeout is reworded for the user, while an unknown failure passes its text through after a
// fixed opening.
TEST(RunnerTest, SpawnErrorMapsToGitErrors) {
  EXPECT_EQ(git_error_message(spawn_error({IoErrorKind::not_found, "x"}, 120)),
            "Could not run git: the `git` executable was not found on your PATH.");
  GitError t = spawn_error({IoErrorKind::timed_out, "process timed out after 1200 seconds"}, 1200);
  EXPECT_EQ(git_error_message(t), "git timed out after 1200 seconds.");
  EXPECT_EQ(git_error_message(spawn_error({IoErrorKind::other, "boom"}, 120)), "Could not run git: boom");
}

}  // namespace
}  // namespace bw
