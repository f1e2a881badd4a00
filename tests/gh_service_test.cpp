// The installed gh reading a small fake of GitHub's service over TLS (a test
// certificate made here), inside a private network namespace with only
// loopback up: the pull-request list from the service's answer through gh's
// own JSON to our record, as the product runs it.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/git/process.hpp"
#include "core/git/prs.hpp"
#include "support/checked_in.hpp"
#include "support/fake_gh.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

using nlohmann::json;
using test::ScopedEnv;
using test::TempDir;

std::string folder_of_the_fake() { return test::source_path("tests/support/fake-github"); }

// GraphQL's answer for one pull request, in the shape gh 2.23 asks for.
json node(int number, const std::string& title, const json& author, const std::string& decision, bool draft,
          const json& contexts) {
  json rollup = json::array();
  if (!contexts.is_null())
    rollup.push_back(
        {{"commit",
          {{"statusCheckRollup",
            {{"contexts", {{"nodes", contexts}, {"pageInfo", {{"hasNextPage", false}, {"endCursor", ""}}}}}}}}}});
  return {{"number", number},
          {"title", title},
          {"author", author},
          {"headRefName", "topic"},
          {"baseRefName", "main"},
          {"state", "OPEN"},
          {"isDraft", draft},
          {"reviewDecision", decision},
          {"statusCheckRollup", {{"nodes", rollup}}}};
}

class GhAgainstTheService : public ::testing::Test {
 protected:
  void SetUp() override {
    ScopedEnv path("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
    gh_ = find_program("gh");
    for (const char* tool : {"unshare", "ip", "openssl", "python3"})
      if (find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (gh_.empty()) GTEST_SKIP() << "gh is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    ProcessCommand probe{find_program("unshare"), {"-n", "-m", "true"}, "", {}};
    auto ran = run_with_timeout(probe, std::chrono::seconds(10));
    if (!ran || ran->code != 0) GTEST_SKIP() << "unshare -n -m is not allowed here";
    test::isolate_git_environment();
    ProcessCommand cert{
        find_program("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=api.github.com", "-addext",
         "subjectAltName=DNS:api.github.com,DNS:github.com", "-keyout", dir_ / "key.pem", "-out", dir_ / "cert.pem"},
        "",
        {}};
    auto made = run_with_timeout(cert, std::chrono::seconds(60));
    ASSERT_TRUE(made && made->code == 0) << "openssl could not make the test certificate";
    test::write_file(dir_ / "hosts", "127.0.0.1 localhost\n127.0.0.1 github.com api.github.com\n");
  }

  void answer(const json& answers) { test::write_file(dir_ / "answers.json", answers.dump()); }

  std::vector<json> requests() const {
    std::vector<json> out;
    const std::string text = test::read_file(dir_ / "requests.jsonl");
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      out.push_back(json::parse(text.substr(at, end - at)));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  std::string gh_;
  TempDir dir_;
};

TEST_F(GhAgainstTheService, TheListGoesFromTheServiceThroughGhsJsonToTheRecord) {
  const json check_run = {{"__typename", "CheckRun"},
                          {"name", "build"},
                          {"status", "COMPLETED"},
                          {"conclusion", "SUCCESS"},
                          {"startedAt", "2024-01-01T00:00:00Z"},
                          {"completedAt", "2024-01-01T00:05:00Z"},
                          {"detailsUrl", "https://ci.example/1"},
                          {"checkSuite", {{"workflowRun", nullptr}}}};
  const json pending = {{"__typename", "StatusContext"},
                        {"context", "ci/deploy"},
                        {"state", "PENDING"},
                        {"targetUrl", "https://ci.example/2"},
                        {"createdAt", "2024-01-01T00:00:00Z"}};
  const json failed = {{"__typename", "CheckRun"}, {"name", "lint"},   {"status", "COMPLETED"},
                       {"conclusion", "FAILURE"},  {"detailsUrl", ""}, {"checkSuite", nullptr}};
  json nodes = json::array({node(12, "Build the login address with URL, not by <b>hand</b> \xE2\x80\x94 caf\xC3\xA9",
                                 {{"login", "alice"}, {"id", "U_1"}, {"name", "Alice"}}, "APPROVED", false,
                                 json::array({check_run, pending})),
                            node(9, "Drop the seed table", {{"login", "bob"}, {"id", "U_2"}, {"name", ""}},
                                 "CHANGES_REQUESTED", true, json::array({check_run, failed})),
                            // No user id: gh names it as a bot, "app/LOGIN".
                            node(4, "Bump the parser", {{"login", "dependabot"}}, "", false, nullptr)});
  answer({{"PullRequestList",
           {{"data",
             {{"repository",
               {{"pullRequests",
                 {{"totalCount", 3},
                  {"nodes", nodes},
                  {"pageInfo", {{"hasNextPage", false}, {"endCursor", "c"}}}}}}}}}}}});
  test::TempRepo repo;
  repo.git({"remote", "add", "origin", "https://github.com/acme/app.git"});
  ScopedEnv path("PATH", folder_of_the_fake() + ":/usr/bin:/bin:/usr/sbin:/sbin");
  ScopedEnv real("REAL_GH", gh_);
  ScopedEnv where("FAKE_GITHUB_DIR", dir_.path());

  auto list = list_pull_requests(repo.path());
  ASSERT_TRUE(list) << git_error_message(list.error()) << "\n" << test::read_file(dir_ / "server.err");
  EXPECT_EQ(*list,
            (std::vector<PullRequest>{
                {12, "Build the login address with URL, not by <b>hand</b> \xE2\x80\x94 caf\xC3\xA9", "alice", "topic",
                 "main", "OPEN", false, std::string("APPROVED"), std::string("pending")},
                {9, "Drop the seed table", "bob", "topic", "main", "OPEN", true, std::string("CHANGES_REQUESTED"),
                 std::string("fail")},
                {4, "Bump the parser", "app/dependabot", "topic", "main", "OPEN", false, std::nullopt, std::nullopt}}));
  const auto asked = requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["operation"], "PullRequestList");
  EXPECT_EQ(asked[0]["variables"]["owner"], "acme");
  EXPECT_EQ(asked[0]["variables"]["repo"], "app");
  EXPECT_EQ(asked[0]["variables"]["limit"], 50);
}

}  // namespace
}  // namespace bw
