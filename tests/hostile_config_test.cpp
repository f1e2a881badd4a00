// The user's own git configuration must not change what the parsers read:
// every parsed command answers the same under a configuration that sets
// everything that could shape its output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/git/branches.hpp"
#include "core/git/commit_files.hpp"
#include "core/git/compare.hpp"
#include "core/git/diff.hpp"
#include "core/git/files.hpp"
#include "core/git/log.hpp"
#include "core/git/search.hpp"
#include "core/git/stash.hpp"
#include "core/git/status.hpp"
#include "core/git/tags.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

// SUBMODULE stands for the diff.submodule value of each run.
constexpr const char* kHostile = R"([diff]
	suppressBlankEmpty = true
	context = 0
	mnemonicPrefix = true
	noprefix = true
	srcPrefix = left/
	dstPrefix = right/
	submodule = SUBMODULE
	relative = true
	renames = copies
	interHunkContext = 10
	algorithm = patience
[color]
	ui = always
	diff = always
	status = always
	branch = always
	grep = always
[core]
	quotePath = true
[log]
	showSignature = true
	decorate = full
	abbrevCommit = true
	date = relative
[status]
	relativePaths = true
	showUntrackedFiles = no
	short = true
	branch = true
[format]
	pretty = oneline
[i18n]
	logOutputEncoding = ISO-8859-1
[stash]
	showPatch = true
[grep]
	column = true
	lineNumber = false
	patternType = perl
	extendedRegexp = true
	fullName = true
	fallbackToNoIndex = true
	threads = 1
[color "grep"]
	filename = red
[submodule]
	recurse = true
)";

// Everything the parsed commands answer for the repository, as text.
std::string everything(const test::TempRepo& repo) {
  // The answers are gathered in one long text, so two runs are compared with a single string
  // comparison, and a difference shows under the heading of the command that caused it.
  std::string out;
  // A failed command adds its error message instead of stopping, so its failure is part of the
  // compared text. The test looks for the "error:" prefix written here, so the two must stay the
  // same.
  auto add = [&](const std::string& name, const auto& result, auto&& show) {
    out += "== " + name + "\n";
    out += result ? show(*result) : "error: " + git_error_message(result.error());
    out += "\n";
  };
  auto json = [](const auto& value) { return nlohmann::ordered_json(to_json(value)).dump(); };
  auto list = [](const auto& values) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& v : values) array.push_back(to_json(v));
    return array.dump();
  };
  auto text = [](const std::string& s) { return s; };
  add("status", read_status(repo.path()), json);
  // The path has a folder and a non-ASCII letter on purpose: core.quotePath would write the é as
  // octal escapes, and the relative settings act on folders.
  add("diff", get_diff(repo.path(), "sub/café.txt", false), text);
  add("diff staged", get_diff(repo.path(), "staged.txt", true), text);
  add("versions", get_file_versions(repo.path(), "sub/café.txt", "unstaged"), json);
  add("versions staged", get_file_versions(repo.path(), "staged.txt", "staged"), json);
  add("log", get_log(repo.path(), 50, true), list);
  add("file log", file_log(repo.path(), "sub/café.txt", 50), list);
  add("stashes", read_stashes(repo.path()), list);
  add("tags", read_tags(repo.path()), list);
  add("branches", read_branches(repo.path()), list);
  add("tree", read_tree_files_json(repo.path()), text);
  add("grep", search_worktree(repo.path(), "e", false, false, false), json);
  // The pattern finds "five" only when the group, the bar and the question mark act as operators.
  // In a basic regular expression they are plain characters, so a change of pattern type would
  // show.
  add("grep regex", search_worktree(repo.path(), "f(i|o)ve?", true, true, true), json);
  add("compare", compare_refs(repo.path(), "v1", "cmp"), list);
  add("commit files", commit_files(repo.path(), "cmp"), list);
  add("commit file diff", commit_file_diff(repo.path(), "cmp", "z-last.txt"), text);
  // cmp~1 is the commit that adds "mod", one before the tip that adds z-last.txt.
  add("commit file diff of the submodule", commit_file_diff(repo.path(), "cmp~1", "mod"), text);
  return out;
}

TEST(HostileConfig, ParsedCommandsAnswerTheSameUnderAHostileConfiguration) {
  test::isolate_git_environment();
  test::TempRepo repo;
  repo.commit_file("sub/café.txt", "one\n\ntwo\nthree\nfour\nfive\nsix\nseven\n\neight\n", "first");
  repo.commit_file("staged.txt", "a\n\nb\n", "second\n\nwith a body");
  repo.git({"tag", "v1"});
  repo.git({"branch", "side"});
  // A branch that adds a submodule between two files: a submodule setting
  // that writes it without a "diff --git" line would shift the pairing of
  // names and patches.
  repo.git({"switch", "-q", "-c", "cmp"});
  const std::string first = repo.commit_file("a-first.txt", "first\n", "before the submodule");
  // Mode 160000 is git's mode for a submodule entry. Writing it straight into the index needs no
  // second repository, just a commit hash to point at, here the one made a line earlier.
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",mod"});
  repo.git({"commit", "-q", "-m", "submodule"});
  repo.commit_file("z-last.txt", "last\n", "after the submodule");
  repo.git({"switch", "-q", "main"});
  repo.write("stashed.txt", "s");
  // The file is untracked, so without -u there would be nothing to stash. The stash has to come
  // before the edits below, which it would otherwise take out of the work tree.
  repo.git({"stash", "push", "-u", "-m", "kept aside"});
  // From here the work tree holds one unstaged change, one staged change and one untracked file,
  // so status, both kinds of diff and both kinds of versions have something to answer.
  repo.write("sub/café.txt", "one\n\ntwo\nthree\nFOUR\nfive\nsix\nseven\n\nEIGHT\n");
  repo.write("staged.txt", "a\n\nB\n");
  repo.git({"add", "staged.txt"});
  repo.write("sub/new file.txt", "untracked");

  const std::string clean = everything(repo);
  // Two runs that fail alike would compare equal, so the first answer must hold no error before it
  // can serve as the measure.
  ASSERT_EQ(clean.find("error:"), std::string::npos) << clean;
  for (const char* path : {R"("path":"a-first.txt")", R"("path":"mod")", R"("path":"z-last.txt")"})
    EXPECT_NE(clean.find(path), std::string::npos) << path;

  test::TempDir home;
  for (const std::string submodule : {"log", "diff"}) {
    std::string config = kHostile;
    // The search is case-sensitive, so it passes over the lower-case key and finds the
    // placeholder. 9 is the placeholder's length.
    config.replace(config.find("SUBMODULE"), 9, submodule);
    test::write_file(home / "hostile.gitconfig", config);
    // The variable must be set while everything() runs, so both stay in the same loop body.
    test::ScopedEnv hostile_config("GIT_CONFIG_GLOBAL", home / "hostile.gitconfig");
    const std::string hostile = everything(repo);
    EXPECT_EQ(hostile, clean) << "diff.submodule=" << submodule;
  }
  // The blank context line keeps its space, so the page's patch reader and
  // a partial stage see it.
  EXPECT_NE(clean.find("\n \n"), std::string::npos);
}

}  // namespace
}  // namespace bw
