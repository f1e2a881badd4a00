// Pull requests through the fake gh: the JSON readers' rules, the checks,
// and the diff split per file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command_table.hpp"
#include "core/git/gh.hpp"
#include "core/git/prs.hpp"
#include "support/fake_gh.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

using nlohmann::json;
using test::FakeGh;
using test::TempDir;

std::vector<PullRequest> list_of(const char* text) { return read_pull_requests(json::parse(text)); }

TEST(PrList, RunsGhWithTheFieldsOfTheRecordAndReadsItsList) {
  FakeGh gh;
  TempDir repo;
  gh.reply(R"([{"number":7,"title":"Fix <b>it</b>","author":{"login":"alice","is_bot":false},
    "headRefName":"fix","baseRefName":"main","state":"OPEN","isDraft":true,"reviewDecision":"",
    "statusCheckRollup":[{"__typename":"CheckRun","name":"ci","status":"COMPLETED","conclusion":"SUCCESS"}]},
    {"number":8,"author":{"login":"app/dependabot","is_bot":true},"reviewDecision":"APPROVED"}])");
  auto list = list_pull_requests(repo.path());
  ASSERT_TRUE(list) << git_error_message(list.error());
  EXPECT_EQ(*list, (std::vector<PullRequest>{
                       {7, "Fix <b>it</b>", "alice", "fix", "main", "OPEN", true, std::nullopt, std::string("pass")},
                       {8, "", "app/dependabot", "", "", "", false, std::string("APPROVED"), std::nullopt}}));
  auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv,
            (std::vector<std::string>{"pr", "list", "--limit", "50", "--json",
                                      "number,title,author,headRefName,baseRefName,state,isDraft,reviewDecision,"
                                      "statusCheckRollup"}));
  EXPECT_EQ(calls[0].cwd, repo.path());
}

TEST(PrList, OutputThatIsNotOneJsonValueIsAParseFailure) {
  for (const char* out : {"", "  \n", "\x1b[1;38m[\x1b[m]\n", "[] []", "[{]"}) {
    FakeGh gh;
    TempDir repo;
    gh.reply(out);
    auto list = list_pull_requests(repo.path());
    ASSERT_FALSE(list) << out;
    EXPECT_EQ(list.error().kind(), GitErrorKind::parse) << out;
    EXPECT_NE(list.error().text().find("parse error at line "), std::string::npos) << list.error().text();
  }
}

TEST(PrJson, ValuesOfAnotherShapeGiveTheDefaults) {
  EXPECT_TRUE(list_of(R"({"number":1})").empty());
  EXPECT_TRUE(list_of("null").empty());
  struct Case {
    const char* number;
    std::int64_t want;
  };
  const Case numbers[] = {
      {"12", 12}, {"12.0", 0},   {"1e2", 0}, {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0},
      {"-3", -3}, {"\"12\"", 0}, {"null", 0}};
  for (const auto& c : numbers) {
    auto list = list_of((std::string(R"([{"number":)") + c.number + "}]").c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].number, c.want) << c.number;
    EXPECT_EQ(read_pr_detail(json::parse(std::string(R"({"number":)") + c.number + "}"), 41).number,
              c.want == 0 ? 41 : c.want)
        << c.number;
  }
  auto odd = list_of(R"([{"author":null,"title":5,"isDraft":"true","state":null},{"author":{"name":"x"}},3])");
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_EQ(odd[0], PullRequest{});
  EXPECT_EQ(odd[1], PullRequest{});
  EXPECT_EQ(odd[2], PullRequest{});
  PrDetail defaults;
  defaults.number = 9;
  EXPECT_EQ(read_pr_detail(json::parse("[1,2]"), 9), defaults);
  EXPECT_EQ(read_pr_detail(json::parse(R"({"commits":{"totalCount":3},"reviews":{}})"), 9), defaults);
}

// The one-pass reader of the list gives what the value reader gives, for
// each text it takes; a text it does not take is left to that reader.
TEST(PrJson, TheListScanReadsAsTheValueReader) {
  struct Case {
    std::string text;
    bool scanned;
  };
  const std::string rollup =
      R"([{"__typename":"StatusContext","context":null,"state":"SUCCESS"},{"context":"c","state":"EXPECTED"},)"
      R"({"status":"COMPLETED","conclusion":"SKIPPED"},{"status":"COMPLETED","conclusion":"NEUTRAL"},7,null])";
  const Case cases[] = {
      {"[]", true},
      {" \r\n\t[ ] \n", true},
      {R"([{"number":12,"title":"A \"quoted\" \u003cb\u003e \ud83d\ude00 caf\u00e9 \/ \\ \b\f\n\r\t","author":{"login":"al","is_bot":false},
          "headRefName":"h","baseRefName":"b","state":"OPEN","isDraft":true,"reviewDecision":"APPROVED",
          "statusCheckRollup":[{"__typename":"CheckRun","name":"ci","status":"COMPLETED","conclusion":"SUCCESS",
          "startedAt":"2024-01-01T00:00:00Z","steps":[[],{},[{"a":[1,-2.5e+3,true,false,null]}]]}]}])",
       true},
      {R"([{"number":12.0},{"number":1e2},{"number":9223372036854775807},{"number":9223372036854775808},)"
       R"({"number":-9223372036854775808},{"number":-9223372036854775809},{"number":18446744073709551616},)"
       R"({"number":-0},{"number":"12"},{"number":null},{"number":[1]},{"number":1.5e308},{"number":-1E-3}])",
       true},
      {R"([{"author":null,"title":5,"isDraft":"true","state":null},{"author":{"name":"x"}},3,[],"s",null])", true},
      {R"([{"reviewDecision":""},{"reviewDecision":null},{"reviewDecision":"CHANGES_REQUESTED"}])", true},
      // The last of a repeated key counts, as in the value reader.
      {R"([{"number":1,"number":2,"author":{"login":"a"},"author":3,"isDraft":true,"isDraft":false,)"
       R"("statusCheckRollup":[{"status":"QUEUED"}],"statusCheckRollup":{}}])",
       true},
      {R"([{"statusCheckRollup":)" + rollup + "}]", true},
      {R"([{"statusCheckRollup":[]},{"statusCheckRollup":null},{"statusCheckRollup":[{"status":"COMPLETED",)"
       R"("conclusion":"FAILURE"},{"status":"QUEUED"}]}])",
       true},
      {R"({"number":1})", false},
      {"null", false},
      {"\xEF\xBB\xBF[]", false},
  };
  for (const auto& c : cases) {
    auto slow = read_pull_requests(json::parse(c.text));
    auto fast = scan_pull_requests(c.text);
    ASSERT_EQ(fast.has_value(), c.scanned) << c.text;
    if (fast) {
      EXPECT_EQ(*fast, slow) << c.text;
    }
  }
  auto read = scan_pull_requests(cases[2].text);
  ASSERT_TRUE(read && read->size() == 1);
  EXPECT_EQ((*read)[0].title, "A \"quoted\" <b> \xF0\x9F\x98\x80 caf\xC3\xA9 / \\ \b\f\n\r\t");
  // Texts that are not one JSON value are never taken.
  for (const char* bad : {"",
                          "  \n",
                          "\x1b[1;38m[\x1b[m]\n",
                          "[] []",
                          "[{]",
                          "[01]",
                          "[1.]",
                          "[-]",
                          "[tru]",
                          "[\"a\nb\"]",
                          "[\"\\x\"]",
                          "[{\"a\" 1}]",
                          "[{\"a\":1,}]",
                          "[1,]",
                          "[",
                          "[{\"a\":[}]",
                          "[\"\\u12\"]",
                          "[\"\\ud800\"]",
                          "[1e400]",
                          "[-444000000E40000000000000000]",
                          "[\"\\udc00\"]",
                          "[\"\\ud800\\u0041\"]"})
    EXPECT_FALSE(scan_pull_requests(bad)) << bad;
}

TEST(PrChecks, EachKindOfCheckAndTheSummary) {
  struct Case {
    const char* item;
    const char* status;
  };
  const Case cases[] = {
      {R"({"context":"ci/x","state":"SUCCESS","targetUrl":"https://ci/1"})", "pass"},
      {R"({"context":"ci/x","state":"PENDING"})", "pending"},
      {R"({"context":"ci/x","state":"EXPECTED"})", "pending"},
      {R"({"context":"ci/x","state":"ERROR"})", "fail"},
      {R"({"context":null,"state":"success"})", "fail"},
      {R"({"name":"b","status":"COMPLETED","conclusion":"SUCCESS"})", "pass"},
      {R"({"name":"b","status":"COMPLETED","conclusion":"NEUTRAL"})", "pass"},
      {R"({"name":"b","status":"COMPLETED","conclusion":"SKIPPED"})", "skip"},
      {R"({"name":"b","status":"COMPLETED","conclusion":"CANCELLED"})", "fail"},
      {R"({"name":"b","status":"COMPLETED"})", "fail"},
      {R"({"name":"b","status":"IN_PROGRESS","conclusion":"SUCCESS"})", "pending"},
      {R"({"name":"b"})", "pending"},
  };
  for (const auto& c : cases) {
    auto checks = checks_from_rollup(json::parse(std::string("[") + c.item + "]"));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].status, c.status) << c.item;
  }
  auto url = checks_from_rollup(json::parse(R"([{"name":"b","detailsUrl":"https://ci/2"},{"context":"c",
      "targetUrl":"file:///etc/passwd"}])"));
  EXPECT_EQ(url[0], (PrCheck{"b", "pending", "https://ci/2"}));
  EXPECT_EQ(url[1], (PrCheck{"c", "fail", "file:///etc/passwd"}));
  auto summary = [](const char* rollup) { return checks_summary(checks_from_rollup(json::parse(rollup))); };
  EXPECT_EQ(summary("[]"), std::nullopt);
  EXPECT_EQ(summary("{}"), std::nullopt);
  EXPECT_EQ(summary(R"([{"status":"COMPLETED","conclusion":"SKIPPED"},{"status":"COMPLETED","conclusion":"SKIPPED"},
      {"status":"COMPLETED","conclusion":"SUCCESS"}])"),
            "pass");
  EXPECT_EQ(summary(R"([{"status":"QUEUED"},{"status":"COMPLETED","conclusion":"FAILURE"}])"), "fail");
  EXPECT_EQ(summary(R"([{"status":"QUEUED"},{"status":"COMPLETED","conclusion":"SUCCESS"}])"), "pending");
}

TEST(PrView, ReadsTheDetailWithItsListsAndCounts) {
  FakeGh gh("2.46");
  TempDir repo;
  gh.reply(R"({"number":12,"title":"T","body":"<script>x</script>","author":{"login":"alice"},
    "headRefName":"topic","headRefOid":"7a1c0e5f3b9d2e4a6c8b0d1f3e5a7c9b2d4f6e8a","baseRefName":"main",
    "state":"OPEN","isDraft":false,"reviewDecision":"CHANGES_REQUESTED",
    "mergeable":"","mergeStateStatus":"BLOCKED","additions":10,"deletions":2.0,
    "commits":[{"oid":"a"},{"oid":"b"}],"url":"https://github.com/acme/app/pull/12",
    "statusCheckRollup":[{"name":"a","status":"COMPLETED","conclusion":"SKIPPED"},
      {"name":"b","status":"COMPLETED","conclusion":"FAILURE"},{"context":"c","state":"PENDING"}],
    "reviewRequests":[{"__typename":"User","login":"bob"},{"__typename":"Team","slug":"core","name":"Core"},
      {"login":"","name":"N"},{"__typename":"Bot"}],
    "comments":[{"author":null,"body":"hi","createdAt":"2024-01-02T03:04:05Z"}],
    "reviews":[{"author":{"login":"carol"},"state":"APPROVED","body":""},{"author":{"login":"d"},"state":""},
      {"author":{"login":"e"}}]})");
  auto d = view_pull_request(repo.path(), 12);
  ASSERT_TRUE(d) << git_error_message(d.error());
  EXPECT_EQ(d->number, 12);
  EXPECT_EQ(d->body, "<script>x</script>");
  EXPECT_EQ(d->head_oid, "7a1c0e5f3b9d2e4a6c8b0d1f3e5a7c9b2d4f6e8a");
  EXPECT_EQ(d->review_decision, "CHANGES_REQUESTED");
  EXPECT_EQ(d->mergeable, std::nullopt);
  EXPECT_EQ(d->merge_state_status, "BLOCKED");
  EXPECT_EQ(d->additions, 10);
  EXPECT_EQ(d->deletions, 0);
  EXPECT_EQ(d->commits, 2);
  EXPECT_EQ(d->checks, "fail");
  EXPECT_EQ(d->checks_list.size(), 3u);
  EXPECT_EQ((std::vector<std::int64_t>{d->checks_pass, d->checks_fail, d->checks_pending}),
            (std::vector<std::int64_t>{1, 1, 1}));
  EXPECT_EQ(d->review_requests, (std::vector<std::string>{"bob", "core", ""}));
  EXPECT_EQ(d->comments, (std::vector<PrComment>{{"", "hi", "2024-01-02T03:04:05Z"}}));
  EXPECT_EQ(d->reviews, (std::vector<PrReview>{{"carol", "APPROVED", ""}}));
  auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"pr", "view", "12", "--json", std::string(kPrViewFields)}));
}

TEST(PrView, ANumberGhWouldTakeForAFlagIsRefusedBeforeAnyRun) {
  FakeGh gh;
  TempDir repo;
  for (std::int64_t n : {0LL, -5LL}) {
    EXPECT_EQ(view_pull_request(repo.path(), n).error().kind(), GitErrorKind::parse);
    EXPECT_EQ(pull_request_files(repo.path(), n).error().kind(), GitErrorKind::parse);
  }
  EXPECT_TRUE(gh.calls().empty());
}

TEST(PrView, EveryFieldAskedForExistsInEachGhVersion) {
  // The fake refuses a field its version lacks, as gh does.
  for (const char* version : {"2.23", "2.46"}) {
    FakeGh gh(version);
    TempDir repo;
    gh.reply("{}");
    EXPECT_TRUE(view_pull_request(repo.path(), 1)) << version;
    gh.reply("[]");
    EXPECT_TRUE(list_pull_requests(repo.path())) << version;
  }
  FakeGh gh("2.23");
  TempDir repo;
  auto wrong = run_gh(repo.path(), {"pr", "view", "1", "--json", "number,autoMergeRequest"});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().text().find("Unknown JSON field: \"autoMergeRequest\""), std::string::npos);
}

struct DiffCase {
  const char* what;
  std::string diff;
  std::vector<PrFile> want;
};

std::string lf(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  return out;
}

TEST(PrFiles, SplitsTheDiffPerFile) {
  const std::string plain =
      "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1,2 +1,2 @@\n ctx\n-old\n+new\n";
  const std::string sql =
      "diff --git a/db.sql b/db.sql\n--- a/db.sql\n+++ b/db.sql\n@@ -1,3 +1,3 @@\n--- drop table\n+++ b/x\n"
      "-plain\n+plain2\n";
  const std::string quoted =
      "diff --git \"a/caf\\303\\251 \\\"q\\\".txt\" \"b/caf\\303\\251 \\\"q\\\".txt\"\nnew file mode 100644\n"
      "--- /dev/null\n+++ \"b/caf\\303\\251 \\\"q\\\".txt\"\n@@ -0,0 +1 @@\n+x\n";
  const std::string spaced =
      "diff --git a/my b/file.txt b/my b/file.txt\n--- a/my b/file.txt\t\n+++ b/my b/file.txt\t\n@@ -1 +1 @@\n-a\n+b\n";
  const std::string deleted =
      "diff --git a/gone.txt b/gone.txt\ndeleted file mode 100644\n--- a/gone.txt\n+++ /dev/null\n@@ -1,2 +0,0 @@\n"
      "-a\n-b\n";
  const std::string renamed =
      "diff --git a/old name.txt b/new name.txt\nsimilarity index 90%\nrename from old name.txt\n"
      "rename to new name.txt\n--- a/old name.txt\t\n+++ b/new name.txt\t\n@@ -1 +1 @@\n-a\n+b\n";
  const std::string pure_rename = "diff --git a/x b/y b/z\nsimilarity index 100%\nrename from x\nrename to y b/z\n";
  const std::string binary =
      "diff --git a/img.png b/img.png\nindex 1..2 100644\nBinary files a/img.png and b/img.png differ\n";
  const std::string no_b = "diff --git weird\n";
  const DiffCase cases[] = {
      {"empty", "", {}},
      {"text before the first file", "noise\n+not counted\n" + plain, {{"a.txt", 1, 1, plain}}},
      {"no final line feed", plain.substr(0, plain.size() - 1), {{"a.txt", 1, 1, plain}}},
      {"\"-- sql\" and \"++ b/x\" inside a hunk are lines", sql, {{"db.sql", 2, 2, sql}}},
      {"quoted name with octal escapes and quotes", quoted, {{"caf\xc3\xa9 \"q\".txt", 1, 0, quoted}}},
      {"\" b/\" inside a name, TAB after a name with a space", spaced, {{"my b/file.txt", 1, 1, spaced}}},
      {"deleted file", deleted, {{"gone.txt", 0, 2, deleted}}},
      {"renamed and changed", renamed, {{"new name.txt", 1, 1, renamed}}},
      {"renamed only", pure_rename, {{"y b/z", 0, 0, pure_rename}}},
      {"binary", binary, {{"img.png", 0, 0, binary}}},
      {"a header without b/", no_b, {{"", 0, 0, no_b}}},
      {"several files in order", plain + deleted, {{"a.txt", 1, 1, plain}, {"gone.txt", 0, 2, deleted}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pr_files(c.diff), c.want) << c.what;

  std::string crlf;
  for (char ch : renamed + sql) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  EXPECT_EQ(read_pr_files(crlf), (std::vector<PrFile>{{"new name.txt", 1, 1, lf(renamed)}, {"db.sql", 2, 2, sql}}));
}

TEST(PrFiles, RunsGhDiffAndReplaysItsBytes) {
  FakeGh gh;
  TempDir repo;
  const std::string diff = "diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-x\n+y\n";
  gh.reply(diff);
  auto files = pull_request_files(repo.path(), 3);
  ASSERT_TRUE(files) << git_error_message(files.error());
  EXPECT_EQ(*files, (std::vector<PrFile>{{"a", 1, 1, diff}}));
  EXPECT_EQ(gh.calls().at(0).argv, (std::vector<std::string>{"pr", "diff", "3"}));
}

TEST(PrFiles, EachCallGetsItsOwnRecordedAnswer) {
  FakeGh gh;
  TempDir repo;
  gh.reply_for("pr-list", R"([{"number":7}])");
  gh.reply_for("pr-view-7", R"({"title":"seven"})");
  gh.reply_for("pr-view", "", "no pull requests found", 1);
  gh.reply_for("pr-diff-7", "diff --git a/s b/s\n");
  EXPECT_EQ(list_pull_requests(repo.path())->at(0).number, 7);
  EXPECT_EQ(view_pull_request(repo.path(), 7)->title, "seven");
  EXPECT_EQ(view_pull_request(repo.path(), 8), fail(GitError::git(1, "no pull requests found")));
  EXPECT_EQ(pull_request_files(repo.path(), 7)->at(0).path, "s");
}

TEST(PrFiles, UnquotesGitsCStyle) {
  EXPECT_EQ(unquote_c_path("plain"), "plain");
  EXPECT_EQ(unquote_c_path("\"a\\tb\\\\c\\n\""), "a\tb\\c\n");
  EXPECT_EQ(unquote_c_path("\"\\342\\234\\223\""), "\u2713");
  EXPECT_EQ(unquote_c_path("\"open"), "\"open");
  // Bytes that are no UTF-8 become U+FFFD, so the path can be sent.
  EXPECT_EQ(unquote_c_path("\"caf\\303\\001\""), "caf\xef\xbf\xbd\x01");
}

}  // namespace
}  // namespace bw
