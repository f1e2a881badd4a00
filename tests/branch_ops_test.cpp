/*
 * Runs the branch operations on real temporary repositories and checks with separate git calls
 * what each one left behind: the current branch, the refs, the local configuration and the work
 * tree. Each test builds its own two-branch fixture, so none depends on another. Failures come in
 * two kinds that the tests keep apart: `parse` for a value turned down before git runs, and `git`
 * for a refusal by git itself. The last test goes through the command layer and checks the JSON
 * replies.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/git/branch_ops.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

using test::TempRepo;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// symbolic-ref fails when HEAD holds a commit and not a branch name. That exit code is an answer
// here, so the call goes through git_raw, which hands the code back.
std::string head_name(const TempRepo& repo) {
  auto out = repo.git_raw({"symbolic-ref", "--quiet", "--short", "HEAD"});
  return out.code == 0 ? trimmed(out.stdout_text) : "(detached)";
}

// One line per local branch with its short commit id, so comparing two of these texts shows a
// branch added, removed, renamed or moved.
std::string branches(const TempRepo& repo) {
  return repo.git({"for-each-ref", "--format=%(refname:short) %(objectname:short)", "refs/heads"});
}

// main with a.txt at "1", branch "side" one commit ahead changing a.txt.
struct TwoBranches {
  TempRepo repo;
  std::string first, side;
  TwoBranches() {
    first = repo.commit_file("a.txt", "1\n", "first");
    repo.git({"branch", "side"});
    repo.git({"switch", "-q", "side"});
    side = repo.commit_file("a.txt", "side\n", "side change");
    // Ends on main, so that going to `side` is a real switch, and one that has to rewrite a.txt.
    repo.git({"switch", "-q", "main"});
  }
};

TEST(BranchCommands, OptionLikeValuesAreRefusedBeforeGitRuns) {
  TwoBranches f;
  // Upstream settings live in the configuration and not in the refs, so both are recorded.
  const std::string before = branches(f.repo) + f.repo.git({"config", "--list", "--local"});
  using Call = std::function<GitResult<void>(const std::string&)>;
  // Operations that take two texts have a row for each position, because a check on the first
  // alone would let the second reach git as an option. A lone "-" is refused as well: git switch
  // would read it as the previous branch.
  struct Case {
    const char* what;
    Call call;
  } cases[] = {
      {"switch", [](auto& r) { return switch_branch(r, "-c"); }},
      {"create", [](auto& r) { return create_branch(r, "--orphan"); }},
      {"create at name", [](auto& r) { return create_branch_at(r, "-f", "main"); }},
      {"create at start", [](auto& r) { return create_branch_at(r, "new", "--orphan"); }},
      {"force", [](auto& r) { return switch_force(r, "-"); }},
      {"checkout", [](auto& r) { return checkout_commit(r, "--orphan=x"); }},
      {"rename old", [](auto& r) { return rename_branch(r, "-M", "x"); }},
      {"rename new", [](auto& r) { return rename_branch(r, "side", "-D"); }},
      {"delete", [](auto& r) { return delete_branch(r, "-r", true); }},
      {"upstream branch", [](auto& r) { return set_tracking_branch(r, "--unset-upstream", "side"); }},
      {"upstream value", [](auto& r) { return set_tracking_branch(r, "main", "-x"); }},
  };
  for (const auto& c : cases) {
    auto result = c.call(f.repo.path());
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind(), GitErrorKind::parse) << c.what;
    EXPECT_NE(result.error().text().find("must not begin with \"-\""), std::string::npos) << c.what;
  }
  EXPECT_EQ(branches(f.repo) + f.repo.git({"config", "--list", "--local"}), before);
  EXPECT_EQ(head_name(f.repo), "main");
}

TEST(BranchCommands, SwitchCreateRenameAndSetUpstream) {
  TwoBranches f;
  ASSERT_TRUE(switch_branch(f.repo.path(), "side"));
  EXPECT_EQ(head_name(f.repo), "side");
  EXPECT_EQ(test::read_file(f.repo / "a.txt"), "side\n");

  // Without a start point the branch begins at the current commit. HEAD is on `side`, so `feature`
  // gets the commit of `side`.
  ASSERT_TRUE(create_branch(f.repo.path(), "feature"));
  EXPECT_EQ(head_name(f.repo), "feature");
  EXPECT_EQ(trimmed(f.repo.git({"rev-parse", "feature"})), f.side);

  // The given start point wins over HEAD, which is one commit further on at `feature`.
  ASSERT_TRUE(create_branch_at(f.repo.path(), "old", f.first));
  EXPECT_EQ(head_name(f.repo), "old");
  EXPECT_EQ(trimmed(f.repo.git({"rev-parse", "HEAD"})), f.first);

  // An existing name is git's refusal, and nothing switches.
  auto taken = create_branch(f.repo.path(), "side");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind(), GitErrorKind::git);
  EXPECT_EQ(head_name(f.repo), "old");
  auto nowhere = create_branch_at(f.repo.path(), "x", "no-such-commit");
  ASSERT_FALSE(nowhere);
  // With -q, exit code 1 means that the ref does not exist: a bad start point must not leave a
  // branch behind.
  EXPECT_EQ(f.repo.git_raw({"rev-parse", "--verify", "-q", "refs/heads/x"}).code, 1);

  ASSERT_TRUE(rename_branch(f.repo.path(), "old", "renamed"));
  EXPECT_EQ(head_name(f.repo), "renamed");

  // A local branch can be an upstream too, so no remote is needed here.
  ASSERT_TRUE(set_tracking_branch(f.repo.path(), "renamed", "main"));
  EXPECT_EQ(trimmed(f.repo.git({"rev-parse", "--abbrev-ref", "renamed@{u}"})), "main");
  EXPECT_FALSE(set_tracking_branch(f.repo.path(), "renamed", "no/such"));
}

TEST(BranchCommands, BlockedSwitchNamesTheFilesAndForceDiscardsThem) {
  TwoBranches f;
  // The edit is not committed and a.txt differs between the two branches, so git cannot carry it
  // over and refuses the switch.
  f.repo.write("a.txt", "local edit\n");
  auto blocked = switch_branch(f.repo.path(), "side");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), GitErrorKind::git);
  const std::string message = git_error_message(blocked.error());
  EXPECT_NE(message.find("would be overwritten by checkout"), std::string::npos) << message;
  // Git puts each blocked file on a line of its own after a tab. The message must keep that
  // layout, not just mention the name.
  EXPECT_NE(message.find("\n\ta.txt\n"), std::string::npos) << message;
  EXPECT_EQ(head_name(f.repo), "main");
  EXPECT_EQ(test::read_file(f.repo / "a.txt"), "local edit\n");

  ASSERT_TRUE(switch_force(f.repo.path(), "side"));
  EXPECT_EQ(head_name(f.repo), "side");
  EXPECT_EQ(test::read_file(f.repo / "a.txt"), "side\n");
}

TEST(BranchCommands, DeleteRefusesUnmergedUnlessForced) {
  TwoBranches f;
  // `merged` points at the commit main is on, so deleting it loses nothing and needs no force.
  f.repo.git({"branch", "merged"});
  ASSERT_TRUE(delete_branch(f.repo.path(), "merged", false));

  // `side` has one commit that main lacks.
  auto refused = delete_branch(f.repo.path(), "side", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), GitErrorKind::git);
  EXPECT_NE(git_error_message(refused.error()).find("not fully merged"), std::string::npos);
  EXPECT_NE(branches(f.repo).find("side"), std::string::npos);

  ASSERT_TRUE(delete_branch(f.repo.path(), "side", true));
  EXPECT_EQ(branches(f.repo).find("side"), std::string::npos);
  // Force lifts only the merged check; git still refuses to delete a branch that is checked out.
  EXPECT_FALSE(delete_branch(f.repo.path(), "main", true));  // the current branch
}

TEST(BranchCommands, CheckoutDetachesAtACommitAndNeverRestoresAFile) {
  TwoBranches f;
  // `side` points at this very commit, yet giving the hash must detach HEAD and not switch to the
  // branch.
  ASSERT_TRUE(checkout_commit(f.repo.path(), f.side));
  EXPECT_EQ(head_name(f.repo), "(detached)");
  EXPECT_EQ(trimmed(f.repo.git({"rev-parse", "HEAD"})), f.side);
  f.repo.git({"switch", "-q", "main"});

  // A value naming an edited work-tree file must leave the edit alone.
  f.repo.write("a.txt", "precious edit\n");
  // A plain `git checkout a.txt` takes a word that names no revision as a file to restore. It
  // would overwrite the edit and report success.
  auto refused = checkout_commit(f.repo.path(), "a.txt");
  EXPECT_FALSE(refused);
  EXPECT_EQ(test::read_file(f.repo / "a.txt"), "precious edit\n");
  EXPECT_EQ(head_name(f.repo), "main");
}

TEST(BranchCommands, HandlersAnswerNullAndCheckTheirArguments) {
  TwoBranches f;
  Json body{{"repoPath", f.repo.path()}, {"name", "side"}};
  Reply ok = call_command(CommandArgs("switch_branch", body));
  EXPECT_TRUE(ok.ok);
  // A command with nothing to return still answers with a JSON value, null.
  EXPECT_EQ(ok.json(), Json(nullptr));

  Reply rename =
      call_command(CommandArgs("rename_branch", {{"repoPath", f.repo.path()}, {"old", "side"}, {"new", "s2"}}));
  EXPECT_TRUE(rename.ok) << rename.json().dump();
  EXPECT_EQ(head_name(f.repo), "s2");

  // The wrong type of `force` must stop the handler before it deletes anything, and the answer
  // speaks of the argument, not of main being the current branch.
  Reply bad =
      call_command(CommandArgs("delete_branch", {{"repoPath", f.repo.path()}, {"name", "main"}, {"force", "yes"}}));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json(),
            Json("invalid args `force` for command `delete_branch`: invalid type: string \"yes\", expected a boolean"));
  EXPECT_NE(branches(f.repo).find("main"), std::string::npos);

  // The two failures differ in shape: a bad argument answers with a plain string, a refused
  // operation with an object that has a `kind`.
  Reply refused = call_command(CommandArgs("checkout_commit", {{"repoPath", f.repo.path()}, {"hash", "-b"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json()["kind"], "parse");
}

}  // namespace
}  // namespace bw
