// The argument lists the core builds, run through the installed gh inside a
// private network namespace with no way out: a correct list gets as far as
// the connection, a wrong flag or field fails before it.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/git/accounts.hpp"
#include "core/git/gh.hpp"
#include "core/git/prs.hpp"
#include "core/git/text.hpp"
#include "support/fake_gh.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

using test::FakeGh;
using test::ScopedEnv;
using test::TempDir;

// Runs each core function against the FakeGh and hands back the argument lists it recorded, in
// call order. The results are discarded because only the recorded arguments matter here.
std::vector<std::vector<std::string>> argument_lists_of_the_core() {
  FakeGh gh("2.23");
  TempDir repo;
  gh.reply("[]");
  (void)list_pull_requests(repo.path());
  gh.reply("{}");
  (void)view_pull_request(repo.path(), 12);
  gh.reply("");
  (void)pull_request_files(repo.path(), 12);
  (void)read_gh_accounts();
  (void)switch_gh_account("bob");
  // The changing commands, with the texts that could pass for flags.
  test::TempRepo source;
  source.commit_file("a.txt", "a\n", "first");
  // Leaves the repository on a branch other than the "main" that both open_pull_request calls
  // pass.
  source.git({"switch", "-q", "-c", "topic"});
  gh.reply("");
  (void)open_pull_request(source.path(), "-x", "--body", "main");
  (void)open_pull_request(source.path(), "--", "He said \"no\"\nand left", "main");
  (void)send_pr_review(repo.path(), 12, "approve", " ");
  (void)send_pr_review(repo.path(), 12, "request-changes", "-1");
  (void)send_pr_review(repo.path(), 12, "comment", "a\nb");
  (void)add_pr_comment(repo.path(), 12, "");
  for (const char* method : {"", "squash", "rebase"})
    (void)merge_pull_request(repo.path(), 12, method, std::string(40, 'a'));
  (void)add_pr_reviewer(repo.path(), 12, "a,b");
  (void)add_pr_reviewer(repo.path(), 12, "acme/core");
  (void)remove_pr_reviewer(repo.path(), 12, "-bob");
  // The argument lists are copied out because gh is local and is destroyed on return.
  std::vector<std::vector<std::string>> lists;
  for (const auto& call : gh.calls()) lists.push_back(call.argv);
  return lists;
}

struct Offline {
  // When the process could not be run, run() returns this default of 0, which both tests reject as
  // an exit code, so such a run cannot pass for a refusal by gh.
  int code = 0;
  std::string err;
};

class RealGh : public ::testing::Test {
 protected:
  void SetUp() override {
    // Restricts the lookup to the system directories, and only until SetUp returns.
    ScopedEnv path("PATH", "/usr/bin:/bin");
    gh_ = find_program("gh");
    unshare_ = find_program("unshare");
    if (gh_.empty() || unshare_.empty()) GTEST_SKIP() << "gh or unshare is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    // Being root is not enough where the namespace call itself is forbidden, as in some
    // containers, so a harmless command tries it first. GTEST_SKIP returns from SetUp and the test
    // body is then not run.
    ProcessCommand probe{unshare_, {"-n", "true"}, "", {}};
    auto ran = run_with_timeout(probe, std::chrono::seconds(10));
    if (!ran || ran->code != 0) GTEST_SKIP() << "unshare -n is not allowed here";
    test::isolate_git_environment();
  }

  // Runs gh as the core would, but inside the namespace, logged in by a
  // token that never leaves the machine.
  Offline run(const std::string& cwd, const std::vector<std::string>& args) {
    // Both variables stay set until run() returns, so they cover the whole life of the child
    // process. The temporary config directory keeps the user's own gh settings out of the result.
    ScopedEnv token("GH_TOKEN", "brimwater-test-token");
    ScopedEnv config("GH_CONFIG_DIR", home_ / "gh");
    ProcessCommand command = gh_command(cwd, args);
    command.program = unshare_;
    // The program becomes unshare and gh moves into its arguments, so "pr view 1" runs as "unshare
    // -n gh pr view 1". unshare then executes gh in its own place, so the exit code and stderr are
    // those of gh.
    command.args.insert(command.args.begin(), {"-n", gh_});
    auto ran = run_with_timeout(command, std::chrono::seconds(30));
    EXPECT_TRUE(ran) << (ran ? "" : ran.error().text);
    if (!ran) return {};
    return {ran->code, decode_utf8_lossy(ran->stderr_bytes)};
  }

  std::string gh_, unshare_;
  TempDir home_;
};

TEST_F(RealGh, EveryArgumentListGetsAsFarAsTheConnection) {
  const auto lists = argument_lists_of_the_core();
  // One gh run per core call: 5 up to switch_gh_account, 2 opened pull requests, 3 reviews, 1
  // comment, 3 merges and 3 reviewer changes make 17. A core call that gave up before running gh
  // would lower the count, and a call added above must raise it.
  ASSERT_EQ(lists.size(), 17u);
  test::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"switch", "-q", "-c", "topic"});
  // gh takes the host and repository from this remote, and without one the pr commands would stop
  // before connecting.
  repo.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  for (const auto& args : lists) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    Offline out = run(args[0] == "auth" ? "" : repo.path(), args);
    EXPECT_NE(out.code, 0) << shown;
    EXPECT_EQ(out.err.find("Unknown JSON field"), std::string::npos) << shown << "\n" << out.err;
    // Each list needs at least two words, the command and its subcommand.
    if (args[1] == "switch") {
      // gh before 2.40 has no switch; the core recognises its answer.
      if (out.err.find("unknown flag") != std::string::npos) continue;
      // "unknown flag" also contains "unknown", so the tolerated answer has to be skipped before
      // this check.
      EXPECT_EQ(out.err.find("unknown"), std::string::npos) << shown << "\n" << out.err;
    } else if (args[1] == "status") {
      // The status command reports on each host instead of ending in the connection error, so the
      // host's name is the sign that it ran.
      EXPECT_NE(out.err.find("github.com"), std::string::npos) << shown << "\n" << out.err;
      EXPECT_EQ(out.err.find("unknown"), std::string::npos) << shown << "\n" << out.err;
    } else {
      // gh prints this only once it has accepted the flags and fields and tries the network.
      EXPECT_NE(out.err.find("error connecting to api.github.com"), std::string::npos) << shown << "\n" << out.err;
    }
  }
}

TEST_F(RealGh, AWrongFlagOrFieldFailsBeforeTheConnection) {
  test::TempRepo repo;
  repo.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  // The counterpart to the test above: one bad field beside a valid one, and one bad flag. If
  // these reached the connection too, that error would prove nothing about the core's lists.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"pr", "list", "--limit", "50", "--json", "number,nope"}, {"pr", "view", "1", "--bogus"}}) {
    Offline out = run(repo.path(), args);
    EXPECT_NE(out.code, 0);
    EXPECT_EQ(out.err.find("error connecting"), std::string::npos) << out.err;
  }
}

}  // namespace
}  // namespace bw
