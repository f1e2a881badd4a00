// The changing pull-request commands through the command table and the fake
// gh: the argument lists gh receives, the refusals made before it runs, and
// how its failures come back.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/git/gh.hpp"
#include "core/git/process.hpp"
#include "core/git/prs.hpp"
#include "core/git/runner.hpp"
#include "support/fake_gh.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

using test::FakeGh;
using test::TempRepo;
using Args = std::vector<std::string>;

// A repository on branch "topic" with "main" beside it, as a pull request
// is opened from.
class PrActions : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.git({"switch", "-q", "-c", "topic"});
  }

  // The command as the page sends it: through its table row and handler.
  Reply call(const std::string& name, Json args) {
    args["repoPath"] = repo_.path();
    const CommandRow* row = find_command(name);
    EXPECT_TRUE(row != nullptr && row->handler != nullptr) << name;
    if (row == nullptr || row->handler == nullptr) return Reply::failure(Json("no task command of that name"));
    return row->handler(CommandArgs(name, args));
  }

  TempRepo repo_;
};

// The head a pull request showed when it was opened (SHA-1 and SHA-256).
const std::string kHead = "0123456789abcdef0123456789ABCDEF01234567";
const std::string kHead256 = std::string(64, 'e');

std::string message_of(const Reply& reply) {
  return reply.value.is_object() ? reply.value.value("message", std::string()) : reply.value.dump();
}

TEST_F(PrActions, EachCommandHandsGhItsArgumentsAsReceived) {
  const std::string tricky = "He said \"don't\"\n\n  - a list item\t$HOME `x` \\n";
  struct Case {
    const char* command;
    Json args;
    Args argv;
  };
  const Case cases[] = {
      {"pr_create",
       {{"title", "Fix \"the\" login"}, {"body", tricky}, {"base", "main"}},
       {"pr", "create", "--title", "Fix \"the\" login", "--body", tricky, "--base", "main"}},
      {"pr_create",
       {{"title", "-x"}, {"body", ""}, {"base", "main"}},
       {"pr", "create", "--title", "-x", "--body", "", "--base", "main"}},
      {"pr_create",
       {{"title", "--"}, {"body", "--base"}, {"base", "main"}},
       {"pr", "create", "--title", "--", "--body", "--base", "--base", "main"}},
      {"pr_review", {{"number", 12}, {"action", "approve"}, {"body", " \n\t "}}, {"pr", "review", "12", "--approve"}},
      {"pr_review",
       {{"number", 12}, {"action", "approve"}, {"body", "  looks good  "}},
       {"pr", "review", "12", "--approve", "--body", "  looks good  "}},
      {"pr_review",
       {{"number", 12}, {"action", "request-changes"}, {"body", tricky}},
       {"pr", "review", "12", "--request-changes", "--body", tricky}},
      {"pr_review",
       {{"number", 12}, {"action", "comment"}, {"body", "-1"}},
       {"pr", "review", "12", "--comment", "--body", "-1"}},
      {"pr_comment", {{"number", 7}, {"body", ""}}, {"pr", "comment", "7", "--body", ""}},
      {"pr_comment", {{"number", 7}, {"body", tricky}}, {"pr", "comment", "7", "--body", tricky}},
      {"pr_merge",
       {{"number", 7}, {"method", ""}, {"headOid", kHead}},
       {"pr", "merge", "7", "--merge", "--match-head-commit", kHead}},
      {"pr_merge",
       {{"number", 7}, {"method", "merge"}, {"headOid", kHead}},
       {"pr", "merge", "7", "--merge", "--match-head-commit", kHead}},
      {"pr_merge",
       {{"number", 7}, {"method", "squash"}, {"headOid", kHead}},
       {"pr", "merge", "7", "--squash", "--match-head-commit", kHead}},
      {"pr_merge",
       {{"number", 7}, {"method", "rebase"}, {"headOid", kHead256}},
       {"pr", "merge", "7", "--rebase", "--match-head-commit", kHead256}},
      {"pr_merge",
       {{"number", 7}, {"method", "Squash"}, {"headOid", kHead}},
       {"pr", "merge", "7", "--merge", "--match-head-commit", kHead}},
      {"pr_add_reviewer", {{"number", 7}, {"reviewer", "a,b"}}, {"pr", "edit", "7", "--add-reviewer", "a,b"}},
      {"pr_add_reviewer",
       {{"number", 7}, {"reviewer", " acme/core "}},
       {"pr", "edit", "7", "--add-reviewer", " acme/core "}},
      {"pr_remove_reviewer", {{"number", 7}, {"reviewer", "-bob"}}, {"pr", "edit", "7", "--remove-reviewer", "-bob"}},
  };
  const nlohmann::json env = {{"CLICOLOR", "0"},
                              {"GIT_TERMINAL_PROMPT", "0"},
                              {"GH_PROMPT_DISABLED", "1"},
                              {"NO_COLOR", "1"},
                              {"GH_NO_UPDATE_NOTIFIER", "1"}};
  for (const auto& c : cases) {
    FakeGh gh;
    // The fake checks the flags as gh does: a list it would refuse fails here.
    gh.reply("ignored output\n", "a warning\n");
    gh.user_env("GH_REPO", "acme/other");
    Reply reply = call(c.command, c.args);
    EXPECT_TRUE(reply.ok) << c.command << " " << c.args.dump() << ": " << reply.value.dump();
    auto calls = gh.calls();
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_EQ(calls[0].argv, c.argv) << c.command << " " << c.args.dump();
    EXPECT_EQ(calls[0].cwd, repo_.path());
    EXPECT_EQ(calls[0].env, env) << c.command;
    if (std::string(c.command) != "pr_create") {
      EXPECT_EQ(reply.json(), Json(nullptr)) << c.command;
    }
  }
}

TEST_F(PrActions, CreateAnswersTheLastLineOfTheOutput) {
  struct Case {
    std::string out;
    std::string want;
  };
  const Case cases[] = {
      {"https://github.com/acme/app/pull/13\n", "https://github.com/acme/app/pull/13"},
      {"Warning: 2 uncommitted changes\r\nhttps://github.com/acme/app/pull/14\r\n\r\n \n",
       "https://github.com/acme/app/pull/14"},
      {"", ""},
      {" \n\t\n", ""},
      {"one line no end", "one line no end"},
  };
  for (const auto& c : cases) {
    FakeGh gh;
    gh.reply_for("pr-create", c.out, "\nCreating pull request for topic into main in acme/app\n\n");
    Reply reply = call("pr_create", {{"title", "t"}, {"body", "b"}, {"base", "main"}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.json(), Json(c.want)) << c.out;
  }
}

TEST_F(PrActions, CreateTakesALocalOrRemoteBranchAsItsBase) {
  repo_.git({"branch", "feature/x"});
  repo_.git({"branch", "wip!"});
  repo_.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  repo_.git({"remote", "add", "upstream", "https://github.com/up/app.git"});
  repo_.git({"update-ref", "refs/remotes/origin/release", "HEAD"});
  repo_.git({"update-ref", "refs/remotes/upstream/caf\xc3\xa9", "HEAD"});
  for (const char* base : {"main", "feature/x", "wip!", "release", "caf\xc3\xa9"}) {
    FakeGh gh;
    Reply reply = call("pr_create", {{"title", "t"}, {"body", "b"}, {"base", base}});
    EXPECT_TRUE(reply.ok) << base << ": " << reply.value.dump();
    EXPECT_EQ(gh.calls().size(), 1u) << base;
  }
}

// The remotes' pattern also matches across "/": a base counts only as
// exactly REMOTE/BASE for a remote configured here, whose name may hold "/".
TEST_F(PrActions, CreateTakesARemoteBranchByItsExactName) {
  repo_.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  repo_.git({"remote", "add", "team/up", "https://github.com/team/app.git"});
  for (const char* ref : {"refs/remotes/origin/team/release", "refs/remotes/team/up/next", "refs/remotes/gone/hotfix",
                          "refs/remotes/origin/a/b/deep"})
    repo_.git({"update-ref", ref, "HEAD"});
  struct Case {
    const char* base;
    bool taken;
  };
  const Case cases[] = {
      {"team/release", true}, {"release", false}, {"next", true},    {"up/next", false},
      {"hotfix", false},      {"a/b/deep", true}, {"b/deep", false}, {"deep", false},
  };
  for (const auto& c : cases) {
    FakeGh gh;
    Reply reply = call("pr_create", {{"title", "t"}, {"body", "b"}, {"base", c.base}});
    EXPECT_EQ(reply.ok, c.taken) << c.base << ": " << reply.value.dump();
    EXPECT_EQ(gh.calls().size(), c.taken ? 1u : 0u) << c.base;
    if (!c.taken) {
      EXPECT_NE(message_of(reply).find("There is no branch \"" + std::string(c.base) + "\""), std::string::npos)
          << message_of(reply);
    }
  }
}

TEST_F(PrActions, BadInputIsRefusedBeforeGhRuns) {
  repo_.git({"update-ref", "refs/remotes/origin/dev/next", "HEAD"});
  repo_.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  const std::string near_limit(exec_limits().one_argument + 1, 'x');
  struct Case {
    const char* what;
    const char* command;
    Json args;
    std::string message;  // a part of the failure's message
  };
  const Case cases[] = {
      {"an action with a capital",
       "pr_review",
       {{"number", 1}, {"action", "Approve"}, {"body", "x"}},
       "invalid review action: Approve"},
      {"an action with a space",
       "pr_review",
       {{"number", 1}, {"action", "approve "}, {"body", ""}},
       "invalid review action: approve "},
      {"an empty action", "pr_review", {{"number", 1}, {"action", ""}, {"body", ""}}, "invalid review action: "},
      {"a flag as action",
       "pr_review",
       {{"number", 1}, {"action", "--approve"}, {"body", ""}},
       "invalid review action: --approve"},
      {"a number gh reads as a flag",
       "pr_merge",
       {{"number", -5}, {"method", "merge"}, {"headOid", kHead}},
       "invalid pull request number: -5"},
      {"a merge without the head seen",
       "pr_merge",
       {{"number", 5}, {"method", "merge"}, {"headOid", ""}},
       "the head commit of the pull request is not a commit hash"},
      {"a head that is a branch name",
       "pr_merge",
       {{"number", 5}, {"method", "merge"}, {"headOid", "main"}},
       "not a commit hash"},
      {"a head that looks like a flag",
       "pr_merge",
       {{"number", 5}, {"method", "merge"}, {"headOid", "--admin"}},
       "not a commit hash"},
      {"a short head",
       "pr_merge",
       {{"number", 5}, {"method", "merge"}, {"headOid", kHead.substr(0, 12)}},
       "not a commit hash"},
      {"a head with a letter past f",
       "pr_merge",
       {{"number", 5}, {"method", "merge"}, {"headOid", std::string(39, 'a') + "g"}},
       "not a commit hash"},
      {"a NUL in a title",
       "pr_create",
       {{"title", std::string("a\0b", 3)}, {"body", ""}, {"base", "main"}},
       "the pull request title cannot hold a NUL character"},
      {"a NUL in a description",
       "pr_create",
       {{"title", "t"}, {"body", std::string("\0", 1)}, {"base", "main"}},
       "the pull request description cannot hold a NUL character"},
      {"a NUL in a base",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", std::string("ma\0in", 5)}},
       "not a valid base branch"},
      {"a NUL in a review",
       "pr_review",
       {{"number", 1}, {"action", "comment"}, {"body", std::string("ok\0", 3)}},
       "the review text cannot hold a NUL character"},
      {"a NUL in a comment",
       "pr_comment",
       {{"number", 1}, {"body", std::string("x\0y", 3)}},
       "the comment cannot hold a NUL character"},
      {"a NUL in a reviewer",
       "pr_add_reviewer",
       {{"number", 1}, {"reviewer", std::string("bob\0", 4)}},
       "the reviewer name cannot hold a NUL character"},
      {"a base only on a remote's deeper branch",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "next"}},
       "There is no branch \"next\""},
      {"number zero", "pr_comment", {{"number", 0}, {"body", "x"}}, "invalid pull request number: 0"},
      {"a blank reviewer", "pr_add_reviewer", {{"number", 1}, {"reviewer", "  "}}, "Name a reviewer"},
      {"an empty reviewer", "pr_remove_reviewer", {{"number", 1}, {"reviewer", ""}}, "Name a reviewer"},
      {"a base that is nowhere",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "nope"}},
       "There is no branch \"nope\" here or on a remote"},
      {"a base that only prefixes a branch",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "mai"}},
       "There is no branch \"mai\""},
      {"a base above a branch",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "dev"}},
       "There is no branch \"dev\""},
      {"a base that looks like a flag",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "-x"}},
       "must not begin with \"-\""},
      {"a base with a pattern",
       "pr_create",
       {{"title", "t"}, {"body", ""}, {"base", "ma*"}},
       "not a valid base branch: ma*"},
      {"an empty base", "pr_create", {{"title", "t"}, {"body", ""}, {"base", ""}}, "not a valid base branch"},
      {"a body too long for one argument",
       "pr_comment",
       {{"number", 1}, {"body", near_limit}},
       "This text is too long for a command line"},
      {"a review body too long",
       "pr_review",
       {{"number", 1}, {"action", "comment"}, {"body", near_limit}},
       "too long for a command line"},
      {"a title too long",
       "pr_create",
       {{"title", near_limit}, {"body", ""}, {"base", "main"}},
       "too long for a command line"},
  };
  for (const auto& c : cases) {
    FakeGh gh;
    Reply reply = call(c.command, c.args);
    ASSERT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.value.value("kind", ""), "parse") << c.what;
    EXPECT_NE(message_of(reply).find(c.message), std::string::npos) << c.what << ": " << message_of(reply);
    EXPECT_TRUE(gh.calls().empty()) << c.what;
  }
}

TEST_F(PrActions, OnlyAnAbsoluteRepositoryFolderIsTaken) {
  FakeGh gh;
  const std::pair<const char*, Json> commands[] = {
      {"pr_create", {{"title", "t"}, {"body", "b"}, {"base", "main"}}},
      {"pr_review", {{"number", 1}, {"action", "approve"}, {"body", ""}}},
      {"pr_comment", {{"number", 1}, {"body", "b"}}},
      {"pr_merge", {{"number", 1}, {"method", "merge"}, {"headOid", kHead}}},
      {"pr_add_reviewer", {{"number", 1}, {"reviewer", "bob"}}},
      {"pr_remove_reviewer", {{"number", 1}, {"reviewer", "bob"}}},
  };
  for (const auto& [name, args] : commands) {
    for (const char* folder : {"", "repo", "./repo"}) {
      Json body = args;
      body["repoPath"] = folder;
      Reply reply = find_command(name)->handler(CommandArgs(name, body));
      ASSERT_FALSE(reply.ok) << name << " " << folder;
      EXPECT_EQ(reply.value, git_error_to_json(GitError::parse(std::string(kNotAbsoluteFolder)))) << name;
    }
  }
  EXPECT_TRUE(gh.calls().empty());
}

TEST_F(PrActions, CreateNeedsABranchCheckedOut) {
  FakeGh gh;
  repo_.git({"switch", "-q", "--detach"});
  Reply detached = call("pr_create", {{"title", "t"}, {"body", "b"}, {"base", "main"}});
  ASSERT_FALSE(detached.ok);
  EXPECT_NE(message_of(detached).find("HEAD is detached"), std::string::npos) << message_of(detached);
  repo_.git({"switch", "-q", "--orphan", "fresh"});
  Reply unborn = call("pr_create", {{"title", "t"}, {"body", "b"}, {"base", "main"}});
  ASSERT_FALSE(unborn.ok);
  EXPECT_NE(message_of(unborn).find("no commits yet"), std::string::npos) << message_of(unborn);
  EXPECT_TRUE(gh.calls().empty());
}

TEST_F(PrActions, TheLongestTextThatFitsStillReachesGh) {
  FakeGh gh;
  const std::string body(exec_limits().one_argument, 'y');
  Reply reply = call("pr_comment", {{"number", 3}, {"body", body}});
  EXPECT_TRUE(reply.ok) << message_of(reply);
  ASSERT_EQ(gh.calls().size(), 1u);
  EXPECT_EQ(gh.calls()[0].argv.back().size(), body.size());
}

TEST_F(PrActions, ACommandLineTooLongAsAWholeIsRefused) {
  // The body fits in one argument, but with a large environment the whole
  // command line passes the limit.
  const ExecLimits limits = exec_limits();
  const std::string body(limits.one_argument - 8, 'b');
  const std::string piece(limits.one_argument - 64, 'e');
  std::vector<std::unique_ptr<test::ScopedEnv>> env;
  for (std::size_t filled = 0; filled + body.size() <= limits.whole; filled += piece.size() + 16)
    env.push_back(std::make_unique<test::ScopedEnv>("BW_BIG_" + std::to_string(env.size()), piece));
  FakeGh gh;
  Reply reply = call("pr_comment", {{"number", 3}, {"body", body}});
  ASSERT_FALSE(reply.ok);
  EXPECT_NE(message_of(reply).find("The command line is too long"), std::string::npos) << message_of(reply);
  EXPECT_TRUE(gh.calls().empty());
}

TEST_F(PrActions, WhatGhRefusesComesBackMapped) {
  struct Case {
    const char* what;
    const char* command;
    Json args;
    std::string err;
    int code;
    GitError want;
  };
  const Case cases[] = {
      // gh itself wants a body with these; the page asks for one first.
      {"a comment review without a body",
       "pr_review",
       {{"number", 4}, {"action", "comment"}, {"body", " "}},
       "",
       0,
       GitError::git(1, "body cannot be blank for comment review")},
      {"request-changes without a body",
       "pr_review",
       {{"number", 4}, {"action", "request-changes"}, {"body", ""}},
       "",
       0,
       GitError::git(1, "body cannot be blank for request-changes review")},
      {"an unknown pull request",
       "pr_merge",
       {{"number", 99}, {"method", "squash"}, {"headOid", kHead}},
       "no pull requests found for branch \"99\"\n",
       1,
       GitError::git(1, "no pull requests found for branch \"99\"")},
      {"a signed-out gh",
       "pr_comment",
       {{"number", 4}, {"body", "x"}},
       "To get started with GitHub CLI, please run:  gh auth login\n",
       4,
       GitError::auth("To get started with GitHub CLI, please run:  gh auth login")},
      {"an unknown reviewer",
       "pr_add_reviewer",
       {{"number", 4}, {"reviewer", "ghost"}},
       "  GraphQL: Could not resolve to a User with the login of 'ghost'. (u000)\n",
       1,
       GitError::git(1, "GraphQL: Could not resolve to a User with the login of 'ghost'. (u000)")},
      {"silence on failure",
       "pr_remove_reviewer",
       {{"number", 4}, {"reviewer", "bob"}},
       " \n",
       2,
       GitError::git(2, "gh command failed")},
      // The service's answer when the head is no longer the one given.
      {"a head pushed to since it was seen",
       "pr_merge",
       {{"number", 4}, {"method", "merge"}, {"headOid", kHead}},
       "GraphQL: Head branch was modified. Review and try the merge again. (mergePullRequest)\n",
       1,
       GitError::head_moved("GraphQL: Head branch was modified. Review and try the merge again. (mergePullRequest)")},
      {"a branch not pushed",
       "pr_create",
       {{"title", "t"}, {"body", "b"}, {"base", "main"}},
       "aborted: you must first push the current branch to a remote, or use the --head flag\n",
       1,
       GitError::git(1, "aborted: you must first push the current branch to a remote, or use the --head flag")},
  };
  for (const auto& c : cases) {
    FakeGh gh;
    if (c.code != 0) gh.reply("partial output\n", c.err, c.code);
    Reply reply = call(c.command, c.args);
    ASSERT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.value, git_error_to_json(c.want)) << c.what;
    EXPECT_EQ(gh.calls().size(), 1u) << c.what;
  }
}

TEST_F(PrActions, AHugeFailureTextComesBackCutAndWithoutPasswords) {
  const std::string url = "https://bob:SECRETPW@github.com/o/r.git";
  const std::string filler(5'000'000, 'x');
  const std::string err = "remote: " + url + "\n" + filler + " " + url + " " + filler + "\nfatal: " + url + "\n";
  const std::pair<const char*, Json> commands[] = {
      {"pr_comment", {{"number", 4}, {"body", "x"}}},
      {"pr_merge", {{"number", 4}, {"method", "squash"}, {"headOid", kHead}}},
      {"pr_create", {{"title", "t"}, {"body", "b"}, {"base", "main"}}},
      {"pr_list", Json::object()},
  };
  for (const auto& [name, args] : commands) {
    FakeGh gh;
    gh.reply("", err, 1);
    Reply reply = call(name, args);
    ASSERT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value.value("kind", ""), "git") << name;
    const std::string message = message_of(reply);
    EXPECT_LT(message.size(), 3 * kGhTextEnd) << name;
    EXPECT_EQ(message.find("SECRETPW"), std::string::npos) << name;
    EXPECT_EQ(message.find("bob"), std::string::npos) << name;
    // The runner holds only the two ends; the long line its cut went through
    // is left out whole, counted with the rest: 10,000,137 bytes less the
    // two lines shown.
    EXPECT_EQ(message,
              "remote: https://github.com/o/r.git\n\u2026 10,000,042 bytes left out \u2026\nfatal: "
              "https://github.com/o/r.git")
        << name;
  }
}

TEST_F(PrActions, AMergeGhQueuesInSilenceIsASuccess) {
  // With a merge queue or auto-merge gh prints nothing and exits 0; the page
  // reads the pull request again to tell merged from queued.
  FakeGh gh;
  gh.reply_for("pr-merge-5", "", "", 0);
  Reply reply = call("pr_merge", {{"number", 5}, {"method", "merge"}, {"headOid", kHead}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json(), Json(nullptr));
}

TEST(PrActionFlags, TheTablesOfReviewActionsAndMergeMethods) {
  EXPECT_EQ(review_action_flag("approve"), "--approve");
  EXPECT_EQ(review_action_flag("request-changes"), "--request-changes");
  EXPECT_EQ(review_action_flag("comment"), "--comment");
  for (const char* other : {"", "APPROVE", "request_changes", "comment\n", "--approve"})
    EXPECT_EQ(review_action_flag(other), "") << other;
  EXPECT_EQ(merge_method_flag("squash"), "--squash");
  EXPECT_EQ(merge_method_flag("rebase"), "--rebase");
  for (const char* other : {"", "merge", "SQUASH", " rebase", "fast-forward"})
    EXPECT_EQ(merge_method_flag(other), "--merge") << other;
}

}  // namespace
}  // namespace bw
