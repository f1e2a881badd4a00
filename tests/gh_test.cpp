// gh runs through the fake GitHub CLI: the argument lists, the folder and the
// environment gh sees, how its failures map, and the accounts it reports.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/git/accounts.hpp"
#include "core/git/gh.hpp"
#include "core/git/process.hpp"
#include "core/git/prs.hpp"
#include "support/fake_gh.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

using test::FakeGh;
using test::TempDir;

long max_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const std::vector<std::string> kListArgs = {"pr", "list", "--limit", "50", "--json", std::string(kPrListFields)};

TEST(GhRunner, GhSeesTheArgumentsTheFolderAndOnlyTheEnvironmentMeantForIt) {
  FakeGh gh;
  TempDir repo;
  gh.reply("[]");
  // The user's own settings: some would steer gh elsewhere, some are theirs.
  gh.user_env("GH_REPO", "acme/other");
  gh.user_env("CLICOLOR_FORCE", "1");
  gh.user_env("GH_FORCE_TTY", "1");
  gh.user_env("GH_HOST", "ghe.acme.com");
  gh.user_env("GH_DEBUG", "api");
  gh.user_env("GIT_DIR", "/elsewhere/.git");
  gh.user_env("GIT_WORK_TREE", "/elsewhere");
  gh.user_env("GH_TOKEN", "user-token");
  gh.user_env("GITHUB_TOKEN", "user-token-2");
  gh.user_env("GH_CONFIG_DIR", "/home/u/.gh");
  gh.user_env("NO_COLOR", "0");

  auto out = run_gh(repo.path(), kListArgs);
  ASSERT_TRUE(out) << git_error_message(out.error());
  EXPECT_EQ(*out, "[]");
  auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, kListArgs);  // no --repo: gh picks the repository of the folder
  EXPECT_EQ(calls[0].cwd, repo.path());
  nlohmann::json want = {{"CLICOLOR", "0"},
                         {"GH_TOKEN", "user-token"},
                         {"GITHUB_TOKEN", "user-token-2"},
                         {"GH_CONFIG_DIR", "/home/u/.gh"},
                         {"GIT_TERMINAL_PROMPT", "0"},
                         {"GH_PROMPT_DISABLED", "1"},
                         {"NO_COLOR", "1"},
                         {"GH_NO_UPDATE_NOTIFIER", "1"}};
  EXPECT_EQ(calls[0].env, want);
}

TEST(GhRunner, TakesOnlyAnAbsoluteFolderAndRunsNothingElse) {
  FakeGh gh;
  for (const char* folder : {"", "relative/repo", "./repo"}) {
    auto out = run_gh(folder, kListArgs);
    ASSERT_FALSE(out) << folder;
    EXPECT_EQ(out.error(), GitError::parse(std::string(kNotAbsoluteFolder))) << folder;
  }
  EXPECT_TRUE(gh.calls().empty());
}

TEST(GhRunner, AnArgumentHoldingANulIsBadInputAndRunsNothing) {
  FakeGh gh;
  TempDir repo;
  auto out = run_gh(repo.path(), {"pr", "comment", "1", "--body", std::string("a\0b", 3)});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), GitError::parse("a text for gh holds a NUL character"));
  EXPECT_TRUE(gh.calls().empty());
}

TEST(GhRunner, MapsEachOutcome) {
  struct Case {
    const char* what;
    std::string out, err;
    int code;
    GitResult<std::string> want;
  };
  const Case cases[] = {
      {"success answers standard output untrimmed, standard error dropped", " [1]\n", "warning\n", 0,
       std::string(" [1]\n")},
      {"a sign-in phrase in capitals", "", "  To get started, run: GH AUTH LOGIN\n", 4,
       fail(GitError::auth("To get started, run: GH AUTH LOGIN"))},
      {"not logged in", "", "You are Not Logged In to any hosts", 1,
       fail(GitError::auth("You are Not Logged In to any hosts"))},
      {"authentication", "", "HTTP 401: Authentication required", 1,
       fail(GitError::auth("HTTP 401: Authentication required"))},
      {"blank error text", "some output", " \n\t", 2, fail(GitError::git(2, "gh command failed"))},
      {"error text trimmed", "", "   no pull requests found for branch \"x\"\n", 1,
       fail(GitError::git(1, "no pull requests found for branch \"x\""))},
      {"a merge whose head moved, in any case", "", "GraphQL: HEAD BRANCH WAS MODIFIED. Review and try again.\n", 1,
       fail(GitError::head_moved("GraphQL: HEAD BRANCH WAS MODIFIED. Review and try again."))},
  };
  for (const auto& c : cases) {
    FakeGh gh;
    TempDir repo;
    gh.reply(c.out, c.err, c.code);
    EXPECT_EQ(run_gh(repo.path(), kListArgs), c.want) << c.what;
  }
}

TEST(GhFailureText, DropsTheUserPartOfEveryUrl) {
  struct Case {
    std::string err;
    std::string want;
  };
  const Case cases[] = {
      {"fatal: unable to access 'https://bob:SECRETPW@github.com/o/r.git/': 403\n",
       "fatal: unable to access 'https://github.com/o/r.git/': 403"},
      {"https://x-access-token:ghp_SECRETPW@github.com/o/r.git", "https://github.com/o/r.git"},
      {"ssh://git@github.com:22/o/r and http://bob@example.com", "ssh://github.com:22/o/r and http://example.com"},
      // A password with unencoded "/", ":" and "@" goes whole.
      {"push to https://bob:pa/SE:CR@ET@github.com/o/r failed", "push to https://github.com/o/r failed"},
      {"\"https://bob:SECRETPW@h/a\"`https://bob:SECRETPW@h/b`<https://bob:SECRETPW@h/c>",
       "\"https://h/a\"`https://h/b`<https://h/c>"},
      {"no URL here: a@b and c://", "no URL here: a@b and c://"},
      {"  \n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gh_failure_text(c.err), c.want) << c.err;
}

// Each form a secret takes in gh's error output, and each thing a terminal
// would act on: none of it reaches the failure text.
TEST(GhFailureText, MasksEverySecretFormAndDropsWhatATerminalWouldActOn) {
  struct Case {
    std::string err;
    std::string want;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      // URL user parts, whatever the password holds.
      {"fatal: unable to access 'https://bob:it'sSECRET@github.com/o/r/': 403",
       "fatal: unable to access 'https://github.com/o/r/': 403"},
      {"fatal: unable to access 'https://bob:pa SECRET@github.com/o/r/': 403",
       "fatal: unable to access 'https://github.com/o/r/': 403"},
      {"https://bob:p\"SECRET`<>@h/x", "https://h/x"},
      {"https://bob:p@ss SE@CRET@github.com/o/r failed", "https://github.com/o/r failed"},
      {"https://bob:%40%27%20SECRET@github.com/o", "https://github.com/o"},
      {"https://bob%40corp:SECRET@github.com/o", "https://github.com/o"},
      {"https://SECRET@github.com", "https://github.com"},
      {"see https://docs.github.com and https://bob:SECRET@github.com/x",
       "see https://docs.github.com and https://github.com/x"},
      {"https://bob:SECRET@a/x\nhttps://b/y", "https://a/x\nhttps://b/y"},
      // GitHub's tokens, each prefix.
      {"token ghp_SECRET123 was rejected", "token ghp_*** was rejected"},
      {"gho_SECRET ghu_SECRET ghs_SECRET ghr_SECRET", "gho_*** ghu_*** ghs_*** ghr_***"},
      {"github_pat_11ABCDE_SECRETfgh", "github_pat_***"},
      {"(ghp_SECRET), 'gho_SECRET'.", "(ghp_***), 'gho_***'."},
      {"x-access-token:ghp_SECRET", "x-access-token:ghp_***"},
      {"xghp_word and ghp_ alone stay", "xghp_word and ghp_ alone stay"},
      // Authorization headers, as a debug dump shows them.
      {"> Authorization: Bearer SECRET\n< HTTP/2 401", "> Authorization: Bearer ***\n< HTTP/2 401"},
      {"authorization: token SECRET", "authorization: token ***"},
      {"AUTHORIZATION:Basic Ym9iOlNFQ1JFVA==SECRET", "AUTHORIZATION:Basic ***"},
      {"Proxy-Authorization: SECRET", "Proxy-Authorization: ***"},
      {"Authorization: SECRET words SECRET", "Authorization: ***"},
      {"Authorization: NEGOTIATE SECRET", "Authorization: NEGOTIATE ***"},
      // Terminal escapes, NUL and the other controls.
      {"\x1b[31merror\x1b[0m: no", "error: no"},
      {"\x1b]8;;https://evil.example\x07link\x1b]8;;\x07 text", "link text"},
      {"\x1b]0;title\x1b\\after", "after"},
      {"a\0b"s, "ab"},
      {"a\x07"
       "b\x08"
       "c\x7f",
       "abc"},
      {"\xc2\x9b"
       "31mred",
       "31mred"},
      {"Receiving 10%\rReceiving 100%\nnext", "Receiving 100%\nnext"},
      // A control inside a secret does not hide it from the masks.
      {"ghp_\x1b[0mSECRET", "ghp_***"},
      {"gh\0p_SECRET"s, "ghp_***"},
      {"https://bob:SE\0CRET@github.com"s, "https://github.com"},
      {"Author\x1b[mization: Bearer SECRET", "Authorization: Bearer ***"},
  };
  for (const auto& c : cases) {
    const std::string got = gh_failure_text(c.err);
    EXPECT_EQ(got, c.want) << c.err;
    EXPECT_EQ(got.find("SECRET"), std::string::npos) << c.err;
  }
}

// gh writing error output without end: the run holds its two ends only, the
// failure shows the first and last lines it kept, masked, and counts the
// rest; the line each cut went through goes whole, since the mask would see
// only a part of a secret in it.
TEST(GhRunner, AFloodOfErrorOutputIsCappedWhileItIsRead) {
  FakeGh gh;
  TempDir repo;
  gh.reply("", "", 1);
  constexpr std::size_t kLines = 1'000'000;
  const std::string line = "ghp_SECRETSECRETSECRETSECRETSECRET https://bob:SECRET@github.com/o/r\n";
  {
    std::ofstream err(gh.stderr_reply_file(), std::ios::binary | std::ios::trunc);
    err << "\x1b[31mfirst\x1b[0m line\n";
    for (std::size_t i = 0; i < kLines; ++i) err << line;
    err << "last line";
  }
  const std::size_t total = std::string("\x1b[31mfirst\x1b[0m line\n").size() + kLines * line.size() + 9;
  const long before = max_resident_kib();
  auto got = run_gh(repo.path(), kListArgs);
  const long grown_mib = (max_resident_kib() - before) / 1024;
  ASSERT_FALSE(got);
  ASSERT_EQ(got.error().kind(), GitErrorKind::git);
  const std::string& text = got.error().text();
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_TRUE(text.starts_with("first line\nghp_*** https://github.com/o/r\n")) << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with("ghp_*** https://github.com/o/r\nlast line")) << text.substr(text.size() - 200);
  const std::string says = " bytes left out \u2026\n";
  const std::size_t at = text.find(says);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LE(text.size(), 2 * kGhTextEnd + 100);
  // About all of it was left out (masked lines are shorter than gh's).
  const std::size_t start = text.rfind("\u2026 ", at) + std::string("\u2026 ").size();
  std::string count = text.substr(start, at - start);
  std::erase(count, ',');
  EXPECT_GT(std::stoull(count), total - total / 100);
  EXPECT_LT(std::stoull(count), total);
  EXPECT_LT(grown_mib, 32) << "the run held gh's error output";
}

TEST(GhFailureText, ALongTextKeepsItsEndsWholeCharactersAndSaysWhatWentMissing) {
  // Three times the end's length still stays whole; one byte more does not.
  const std::string whole(3 * kGhTextEnd, 'w');
  EXPECT_EQ(gh_failure_text(whole), whole);
  // A two-byte character stands across each cut.
  std::string head(kGhTextEnd - 1, 'h');
  std::string tail(kGhTextEnd - 1, 't');
  const std::string middle(5'000'000, 'm');
  const std::string text = head + "\xc3\xa9" + middle + "\xc3\xa9" + tail;
  const std::string got = gh_failure_text(text);
  EXPECT_EQ(got, head + "\n\u2026 5,000,002 bytes left out \u2026\n\xc3\xa9" + tail);
}

TEST(GhAccounts, SwitchRefusesWhatGhCouldNotTakeAndCleansWhatGhSays) {
  FakeGh gh("2.46");
  EXPECT_EQ(switch_gh_account(std::string("bob\0x", 5)),
            fail(GitError::parse("the account name cannot hold a NUL character")));
  auto long_name = switch_gh_account(std::string(exec_limits().one_argument + 1, 'u'));
  ASSERT_FALSE(long_name);
  EXPECT_EQ(long_name.error().kind(), GitErrorKind::parse);
  EXPECT_TRUE(gh.calls().empty());
  // gh repeats the name it did not know: its failure text is cleaned too.
  EXPECT_EQ(switch_gh_account("https://bob:SECRETPW@github.com/o/r.git"),
            fail(GitError::git(1, "not logged in to github.com account https://github.com/o/r.git")));
}

TEST(GhRunner, AMissingGhIsItsOwnState) {
  FakeGh gh("2.23", /*installed=*/false);
  TempDir repo;
  EXPECT_EQ(run_gh(repo.path(), kListArgs), fail(GitError::spawn(std::string(kGhNotFound))));
  EXPECT_EQ(read_gh_accounts(), (GhInfo{false, {}}));
  EXPECT_EQ(switch_gh_account("bob"), fail(GitError::spawn(std::string(kGhNotFound))));
}

TEST(GhRunner, AGhInsideTheRepositoryIsNeverRun) {
  FakeGh gh("2.23", /*installed=*/false);
  TempDir repo;
  test::write_file(repo / "gh", "#!/bin/sh\ntouch ran\n");
  ::chmod((repo / "gh").c_str(), 0755);
  test::ScopedEnv path("PATH", std::string(".:") + "/nonexistent");
  EXPECT_EQ(run_gh(repo.path(), kListArgs), fail(GitError::spawn(std::string(kGhNotFound))));
  EXPECT_NE(::access((repo / "ran").c_str(), F_OK), 0);
}

TEST(GhRunner, ARunPastTheLimitEndsAsATimeOutNamingWhatStopped) {
  FakeGh gh;
  TempDir repo;
  gh.delay(20);
  set_gh_time_limit(std::chrono::milliseconds(1000));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_gh(repo.path(), kListArgs), fail(GitError::timeout(1, "gh")));
  EXPECT_EQ(read_gh_accounts(), fail(GitError::timeout(1, "gh auth status")));
  gh.user_env("FAKE_GH_VERSION", "2.46");
  EXPECT_EQ(switch_gh_account("bob"), fail(GitError::timeout(1, "gh auth switch")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  set_gh_time_limit(kGhLimit);
  EXPECT_EQ(git_error_message(GitError::timeout(1, "gh")), "gh timed out after 1 seconds.");
}

struct AccountsCase {
  const char* version;
  const char* form;
  std::vector<GhAccount> want;
};

TEST(GhAccounts, ReadsBothStatusFormsFromEitherStream) {
  const AccountsCase cases[] = {
      {"2.23", "ok", {{"alice", true}}},
      {"2.23", "failed", {}},
      {"2.23", "emptyuser", {}},
      {"2.23", "enterprise", {{"alice", true}}},
      {"2.23", "none", {}},
      {"2.46", "ok", {{"alice", true}}},
      {"2.46", "two", {{"alice", false}, {"bob", true}}},
      {"2.46", "enterprise", {{"alice", false}, {"bob", true}}},
      {"2.46", "failed", {{"alice", true}}},
      {"2.46", "none", {}},
  };
  for (const auto& c : cases) {
    FakeGh gh(c.version);
    gh.auth(c.form);
    auto info = read_gh_accounts();
    ASSERT_TRUE(info) << c.version << " " << c.form;
    EXPECT_EQ(*info, (GhInfo{true, c.want})) << c.version << " " << c.form;
    auto calls = gh.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"auth", "status"}));
  }
}

TEST(GhAccounts, OnlyWholeEntryLinesOfGithubComNameAnAccount) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<GhAccount> want;
  };
  const Case cases[] = {
      {"\"account \" inside a path adds nothing",
       "github.com\n  \u2713 Logged in to github.com account alice (/home/account bob/hosts.yml)\n"
       "  - Token scopes: account mallory\n  - Active account: true\n",
       {{"alice", true}}},
      {"an active line before any entry marks nothing",
       "  - Active account: true\ngithub.com\n  \u2713 Logged in to github.com account alice (keyring)\n",
       {{"alice", false}}},
      {"\"account \" with nothing after it", "  \u2713 Logged in to github.com account \n", {}},
      {"the same account twice is listed once",
       "  \u2713 Logged in to github.com account alice (keyring)\n  - Active account: false\n"
       "  \u2713 Logged in to github.com account bob (keyring)\n  - Active account: false\n"
       "  \u2713 Logged in to github.com account alice (GH_TOKEN)\n  - Active account: true\n",
       {{"alice", true}, {"bob", false}}},
      {"another host's active account is not ours",
       "ghe.io\n  \u2713 Logged in to ghe.io account carol (keyring)\n  - Active account: true\n\n"
       "github.com\n  X Timeout trying to log in to github.com account dave (keyring)\n  - Active account: false\n",
       {{"dave", false}}},
      {"a token login names no account",
       "  X Failed to log in to github.com using token (GH_TOKEN)\n  - Active account: true\n",
       {}},
      {"CRLF line ends", "github.com\r\n  \u2713 Logged in to github.com as alice (GH_TOKEN)\r\n", {{"alice", true}}},
      {"a failed entry of the old form is not active",
       "  X Logged in to github.com as alice (/h)\n",
       {{"alice", false}}},
      {"at most one active account",
       "  \u2713 Logged in to github.com account a (k)\n  - Active account: true\n"
       "  \u2713 Logged in to github.com account b (k)\n  - Active account: true\n",
       {{"a", true}, {"b", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gh_auth_status(c.text), c.want) << c.what;
}

TEST(GhAccounts, SwitchesOnNewGhAndSaysWhatOldGhCannot) {
  {
    FakeGh gh("2.46");
    EXPECT_TRUE(switch_gh_account("bob"));
    auto calls = gh.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"auth", "switch", "--hostname", "github.com", "--user", "bob"}));
    EXPECT_EQ(switch_gh_account("carol"), fail(GitError::git(1, "not logged in to github.com account carol")));
    // A user name that looks like a flag stays the value of --user.
    EXPECT_EQ(switch_gh_account("-x"), fail(GitError::git(1, "not logged in to github.com account -x")));
  }
  {
    FakeGh gh("2.46");
    gh.user_env("GH_TOKEN", "t");
    EXPECT_EQ(switch_gh_account("bob"),
              fail(GitError::git(1,
                                 "The value of the GH_TOKEN environment variable is being used for authentication.\n"
                                 "To have GitHub CLI manage credentials instead, first clear the value from the "
                                 "environment.")));
  }
  {
    FakeGh gh("2.23");
    auto result = switch_gh_account("bob");
    EXPECT_EQ(result, fail(GitError::git(1, std::string(kGhCannotSwitch))));
    EXPECT_NE(git_error_message(result.error()).find("gh 2.40 or newer"), std::string::npos);
  }
  {
    FakeGh gh("2.46");
    EXPECT_EQ(switch_gh_account("  "), fail(GitError::parse("no account was named to switch to")));
    EXPECT_TRUE(gh.calls().empty());
  }
}

}  // namespace
}  // namespace bw
