// The dispatcher: the command table, name matching, argument readers as a
// call meets them, reply encoding, immediate commands and the worker pool.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/commands/command_row.hpp"
#include "core/commands/dispatch.hpp"
#include "core/commands/shell_paths.hpp"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Reads the arguments of "get_log" and "push" the way their handlers do and
// answers what it read.
Reply read_log_args(const CommandArgs& args) {
  // The order of the reads matters, because the first argument that fails decides the reply. A
  // body of {"repoPath": 7, "limit": 1} also lacks allBranches, yet the cases below expect the
  // message about repoPath.
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(limit, args.u32("limit"));
  BW_ARG(all, args.boolean("allBranches"));
  return Reply::success(Json{{"repo", repo}, {"limit", limit}, {"all", all}});
}

Reply read_push_args(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  // setUpstream is read for its check alone: the value is then discarded, but a missing or
  // non-boolean one still has to fail the call.
  BW_ARG(set_upstream, args.boolean("setUpstream"));
  // An optional text may be absent or null, but a value of another type is still an error:
  // "remote": 3 is refused as an integer where a string was expected.
  BW_ARG(remote, args.optional_text("remote"));
  BW_ARG(branch, args.optional_text("branch"));
  (void)set_upstream;
  return Reply::success(Json{{"remote", to_json(remote)}, {"branch", to_json(branch)}});
}

// Covers the signed 64-bit reader. The number goes back as a bare JSON number, so a test can
// compare the whole reply text.
Reply read_pr_args(const CommandArgs& args) {
  BW_ARG(repo, args.text("repoPath"));
  BW_ARG(number, args.i64("number"));
  return Reply::success(number);
}

Reply fail_with_git_error(const CommandArgs&) { return Reply::failure(GitError::parse("bad value")); }
// The bytes ff and fe never occur in UTF-8, so this handler succeeds and the failure comes only
// when its result is encoded.
Reply invalid_utf8(const CommandArgs&) { return Reply::success(Json(std::string("\xff\xfe"))); }
// Reads no argument, so even a body that is not an object must get through to it.
Reply answers_any_body(const CommandArgs&) { return Reply::success("accounts"); }

// Real command names bound to handlers that only echo or fail, so no repository is needed.
// Immediate rows carry no handler, since the shell operations do their work. fetch is left out on
// purpose of the lookup test, which expects it to be refused here.
const CommandRow kTestTable[] = {
    {"get_log", RunsAs::task, read_log_args},         {"push", RunsAs::task, read_push_args},
    {"pr_view", RunsAs::task, read_pr_args},          {"get_status", RunsAs::task, fail_with_git_error},
    {"get_diff", RunsAs::task, invalid_utf8},         {"gh_accounts", RunsAs::task, answers_any_body},
    {"open_repo_window", RunsAs::immediate, nullptr}, {"reveal_path", RunsAs::immediate, nullptr},
    {"open_path", RunsAs::immediate, nullptr},
};

// Gives each test a dispatcher whose shell operations record their input instead of touching a
// desktop. Members are initialised in the order they are declared, so the dispatcher must stay
// below the pool and the shell it is built from.
struct Fixture : ::testing::Test {
  TaskPool pool{4};
  std::vector<std::string> opened, revealed, launched;
  // Holds the completion of a launch that has not been reported yet; the test runs it to play the
  // desktop's late answer.
  std::function<void()> pending;
  // The operations are given by position: open a repository window, reveal a path, launch a path.
  // An empty optional means success, and a string is the failure text.
  ShellOperations shell{
      [this](const std::string& id, const std::string& name) -> std::optional<std::string> {
        opened.push_back(id + "|" + name);
        return std::nullopt;
      },
      [this](const std::string& path, LaunchDone done) {
        revealed.push_back(path);
        done(std::nullopt);
      },
      // The desktop's answer arrives later, through the completion.
      [this](const std::string& path, LaunchDone done) {
        launched.push_back(path);
        if (path == "/no/handler")
          pending = [done] { done("No application is registered for this file"); };
        else
          done(std::nullopt);
      },
  };
  Dispatcher dispatcher{pool, shell, kTestTable};

  // Dispatches and waits for the answer; nullopt when the name is refused.
  std::optional<EncodedReply> call(std::string_view name, Json body) {
    // A std::promise cannot be copied, so the completion holds it through a shared_ptr. That also
    // keeps it alive until the completion has run, whichever thread that happens on.
    auto promise = std::make_shared<std::promise<EncodedReply>>();
    auto future = promise->get_future();
    if (!dispatcher.dispatch_command(name, std::move(body),
                                     [promise](EncodedReply r) { promise->set_value(std::move(r)); }))
      return std::nullopt;
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
  }

  // Decodes a reply that is a single JSON string, such as an error message. For an object or a
  // number get<std::string> throws, so those replies are compared through their json text or
  // parsed by the test.
  static std::string text_of(const EncodedReply& reply) { return Json::parse(reply.json).get<std::string>(); }
};

// Looks names up without passing a table, so this checks the program's own table and not
// kTestTable.
TEST(CommandTable, BranchRemoteAndOperationCommandsAreBuilt) {
  for (auto name : {"switch_branch",
                    "create_branch",
                    "create_branch_at",
                    "switch_force",
                    "checkout_commit",
                    "rename_branch",
                    "delete_branch",
                    "set_upstream",
                    "fetch",
                    "pull",
                    "push",
                    "push_branch",
                    "update_branch",
                    "cherry_pick",
                    "revert_commit",
                    "merge_branch",
                    "rebase_onto",
                    "reset_to",
                    "drop_commit",
                    "operation_state",
                    "continue_operation",
                    "abort_operation",
                    "skip_operation"}) {
    const CommandRow* row = find_command(name);
    // Must be an ASSERT, because the next line reads through the row.
    ASSERT_NE(row, nullptr) << name;
    EXPECT_NE(row->handler, nullptr) << name;
  }
}

// Names match in full and by case: GET_LOG does not find get_log.
TEST_F(Fixture, UnknownNamesAreRefusedExactly) {
  EXPECT_FALSE(call("nope", Json::object()));
  EXPECT_FALSE(call("GET_LOG", Json::object()));
  EXPECT_FALSE(call("fetch", Json::object()));  // in the program's table, not in this one
  EXPECT_EQ(command_not_found("GET_LOG"), "Command GET_LOG not found");
}

// Each message names the key, then the command, then the detail. "Invalid type" is for the wrong
// kind of JSON value, "invalid value" for an integer outside the range.
TEST_F(Fixture, ArgumentFailuresNameKeyCommandAndDetail) {
  struct Case {
    const char* command;
    Json body;
    std::string failure;
  };
  const std::string log_limit = "invalid args `limit` for command `get_log`: ";
  // The numbers sit just past the limits: 4294967296 is 2^32, one above the largest u32, and
  // 9223372036854775808 is 2^63, one above the largest i64. 5.0 is refused although it is whole,
  // because it is a floating point value. An array as body counts as having no keys, so its first
  // required key is reported missing.
  const Case cases[] = {
      {"get_log", Json::object(),
       "invalid args `repoPath` for command `get_log`: command get_log missing required key repoPath"},
      {"get_log",
       {{"repoPath", "/r"}, {"allBranches", false}},
       log_limit + "command get_log missing required key limit"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", -1}, {"allBranches", false}},
       log_limit + "invalid value: integer `-1`, expected u32"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", 4294967296LL}, {"allBranches", false}},
       log_limit + "invalid value: integer `4294967296`, expected u32"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", "5"}, {"allBranches", false}},
       log_limit + "invalid type: string \"5\", expected u32"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", 5.0}, {"allBranches", false}},
       log_limit + "invalid type: floating point `5.0`, expected u32"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", nullptr}, {"allBranches", false}},
       log_limit + "invalid type: null, expected u32"},
      {"get_log",
       {{"repoPath", 7}, {"limit", 1}},
       "invalid args `repoPath` for command `get_log`: invalid type: integer `7`, expected a string"},
      {"get_log",
       {{"repoPath", "/r"}, {"limit", 1}, {"allBranches", "yes"}},
       "invalid args `allBranches` for command `get_log`: invalid type: string \"yes\", expected a boolean"},
      {"get_log",
       {{"repoPath", Json::array()}},
       "invalid args `repoPath` for command `get_log`: invalid type: sequence, expected a string"},
      {"get_log",
       {{"repoPath", Json::object()}},
       "invalid args `repoPath` for command `get_log`: invalid type: map, expected a string"},
      {"pr_view",
       {{"repoPath", "/r"}, {"number", 1.5}},
       "invalid args `number` for command `pr_view`: invalid type: floating point `1.5`, expected i64"},
      {"pr_view",
       {{"repoPath", "/r"}, {"number", 9223372036854775808ULL}},
       "invalid args `number` for command `pr_view`: invalid value: integer `9223372036854775808`, expected i64"},
      {"push",
       {{"repoPath", "/r"}, {"setUpstream", true}, {"remote", 3}},
       "invalid args `remote` for command `push`: invalid type: integer `3`, expected a string"},
      {"get_log", Json::array({1, 2}),
       "invalid args `repoPath` for command `get_log`: command get_log missing required key repoPath"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command, c.body);
    // An empty reply would mean the name was refused; stopping here keeps the lines below from
    // reading an empty optional.
    ASSERT_TRUE(reply) << c.command;
    EXPECT_FALSE(reply->ok) << c.body.dump();
    EXPECT_EQ(text_of(*reply), c.failure) << c.body.dump();
  }
}

TEST_F(Fixture, AcceptedArgumentsReachTheHandler) {
  // Zero is the smallest u32 and must pass, and a key the handler does not ask for is ignored.
  auto zero = call("get_log", {{"repoPath", "/r"}, {"limit", 0}, {"allBranches", true}, {"extra", "ignored"}});
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->ok);
  // Comparing the text also fixes the order of the keys: repo, limit, all is the order the handler
  // wrote them in, not the alphabetical one.
  EXPECT_EQ(zero->json, R"({"repo":"/r","limit":0,"all":true})");
  // 4294967295 is 2^32 - 1, the largest limit that is accepted.
  auto max = call("get_log", {{"repoPath", "/r"}, {"limit", 4294967295LL}, {"allBranches", false}});
  EXPECT_EQ(max->json, R"({"repo":"/r","limit":4294967295,"all":false})");
  // Optional texts: absent and null both mean none.
  EXPECT_EQ(call("push", {{"repoPath", "/r"}, {"setUpstream", false}})->json, R"({"remote":null,"branch":null})");
  EXPECT_EQ(call("push", {{"repoPath", "/r"}, {"setUpstream", false}, {"remote", nullptr}, {"branch", "main"}})->json,
            R"({"remote":null,"branch":"main"})");
  // The smallest i64 is written as a subtraction because 9223372036854775808 does not fit a signed
  // literal that could then be negated.
  EXPECT_EQ(call("pr_view", {{"repoPath", "/r"}, {"number", -9223372036854775807LL - 1}})->json,
            "-9223372036854775808");
  EXPECT_EQ(call("gh_accounts", Json("not an object"))->json, "\"accounts\"");
}

TEST_F(Fixture, FailuresAndUnencodableResultsKeepTheirShape) {
  auto failed = call("get_status", {{"repoPath", "/r"}});
  EXPECT_FALSE(failed->ok);
  // A Git error is sent as an object with a kind, unlike argument errors, which are plain strings.
  EXPECT_EQ(Json::parse(failed->json)["kind"], "parse");
  // The handler reported success, but a result that cannot be encoded must still reach the caller,
  // as a failed reply with a readable text.
  auto bad = call("get_diff", Json::object());
  EXPECT_FALSE(bad->ok);
  EXPECT_NE(text_of(*bad).find("invalid UTF-8"), std::string::npos) << bad->json;
}

TEST_F(Fixture, ImmediateCommandsCheckTheirInputsBeforeActing) {
  auto reply = call("reveal_path", {{"path", "/home/u/repo/src/a.c"}});
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(revealed, std::vector<std::string>{"/home/u/repo/src/a.c"});
  // A URL has no place in a file manager, so reveal_path takes local paths only, while open_path
  // also takes http and https.
  EXPECT_EQ(text_of(*call("reveal_path", {{"path", "https://example.com"}})), "Expected a local filesystem path.");
  EXPECT_EQ(text_of(*call("open_path", {{"path", "mailto:a@b.c"}})),
            "Only local paths and http(s) URLs can be opened from Brimwater.");
  // The scheme is compared without regard to case, and the text is handed on as it was written.
  EXPECT_TRUE(call("open_path", {{"path", "HTTPS://example.com"}})->ok);
  // One letter before the colon is a drive, not a scheme, so this counts as a local path.
  EXPECT_TRUE(call("open_path", {{"path", "C:\\x"}})->ok);
  // The scheme alone is not enough: "//" must follow the colon.
  for (const char* not_an_address : {"http:foo", "https:/x", "HTTP:"})
    EXPECT_EQ(text_of(*call("open_path", {{"path", not_an_address}})),
              "Only local paths and http(s) URLs can be opened from Brimwater.")
        << not_an_address;
  // Only the two accepted paths got here, in call order; the mailto address and the three
  // malformed ones never reached the launcher.
  EXPECT_EQ(launched, (std::vector<std::string>{"HTTPS://example.com", "C:\\x"}));
  EXPECT_TRUE(call("open_repo_window", {{"repoId", "1a2b"}, {"displayName", "demo"}})->ok);
  // The id must be in lower case: 1a2b passes, 1A2B does not. The next call shows that a relative
  // path is refused too.
  EXPECT_FALSE(call("open_repo_window", {{"repoId", "1A2B"}, {"displayName", "demo"}})->ok);
  EXPECT_FALSE(call("open_repo_window", {{"repoId", "../x"}, {"displayName", "demo"}})->ok);
  EXPECT_EQ(text_of(*call("open_repo_window", {{"repoId", "1a2b"}})),
            "invalid args `displayName` for command `open_repo_window`: command open_repo_window missing required "
            "key displayName");
  // One entry proves that the refused ids and the call without a displayName opened nothing.
  EXPECT_EQ(opened, std::vector<std::string>{"1a2b|demo"});
}

TEST_F(Fixture, ALaunchFailureAnswersTheCallWhenTheDesktopReportsIt) {
  // Capturing this local by reference works because the completion runs on this thread, inside
  // pending().
  std::optional<EncodedReply> answer;
  // True says only that the command was found; the outcome comes through the completion.
  EXPECT_TRUE(
      dispatcher.dispatch_command("open_path", Json{{"path", "/no/handler"}}, [&](EncodedReply r) { answer = r; }));
  EXPECT_FALSE(answer) << "no answer before the launch has finished";
  ASSERT_TRUE(pending);
  pending();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(text_of(*answer), "No application is registered for this file");
}

TEST(Dispatcher, WithoutAWindowImmediateCommandsAreRefused) {
  TaskPool pool(1);
  Dispatcher dispatcher(pool, ShellOperations{});
  std::optional<EncodedReply> answer;
  // No wait is needed: an immediate command that is refused answers before dispatch_command
  // returns.
  EXPECT_TRUE(dispatcher.dispatch_command("reveal_path", Json{{"path", "/tmp"}}, [&](EncodedReply r) { answer = r; }));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->json.find("needs a window"), std::string::npos);
}

// An immediate row whose name is none of the shell's own operations is
// refused; it never runs one of them (opening a path) in its place.
TEST_F(Fixture, AnImmediateRowOfAnotherNameIsRefusedNotOpened) {
  // The second name ends in a space, so it differs from a real operation by one character and must
  // not be taken for it.
  const CommandRow table[] = {immediate<"path">("open_everything"), immediate<"path">("reveal_path ")};
  Dispatcher other(pool, shell, table);
  for (const char* name : {"open_everything", "reveal_path "}) {
    std::optional<EncodedReply> answer;
    ASSERT_TRUE(other.dispatch_command(name, Json{{"path", "/tmp"}}, [&](EncodedReply r) { answer = r; }));
    ASSERT_TRUE(answer) << name;
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(text_of(*answer), "Command " + std::string(name) + " is not one of the shell's own commands");
  }
  // The fixture's shell is used here as well, so these lists would show any operation that ran by
  // mistake.
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(revealed.empty());
}

TEST(HasUrlScheme, FindsOnlySchemesOfTwoOrMoreSchemeCharacters) {
  struct Case {
    const char* text;
    std::optional<std::string_view> scheme;
  };
  // Letters, digits, "+", "-" and "." may form a scheme, and a digit may come first, as in 9p. A
  // slash, space, underscore or non-ASCII byte before the colon rules it out, as does a single
  // character, so that C:\Users\x stays a path. The scheme comes back in its original case.
  const Case cases[] = {
      {"https://example.com", "https"},
      {"HTTP://x", "HTTP"},
      {"mailto:a@b", "mailto"},
      {"git+ssh://h", "git+ssh"},
      {"9p:x", "9p"},
      {"a.b-c:z", "a.b-c"},
      {"notes:2024.txt", "notes"},
      {"C:\\Users\\x", std::nullopt},
      {"c:/x", std::nullopt},
      {":x", std::nullopt},
      {"/a/b:c", std::nullopt},
      {"my file:x", std::nullopt},
      {"relative/path", std::nullopt},
      {"", std::nullopt},
      {"caf\xc3\xa9:x", std::nullopt},
      {"a_b:x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(has_url_scheme(c.text), c.scheme) << c.text;
}

TEST(TaskPool, KeepsAtLeastSixteenWorkersSoStalledCallsDoNotBlockOthers) {
  EXPECT_GE(default_worker_count(), 16u);
  TaskPool pool;
  // Fifteen stalled jobs leave a worker free for a sixteenth. The state is
  // shared: the stalled workers wake after the test has returned.
  struct Gate {
    std::mutex mutex;
    std::condition_variable release;
    bool go = false;
  };
  auto gate = std::make_shared<Gate>();
  // With at least sixteen workers, fifteen blocked jobs leave one free. A smaller pool would leave
  // the quick job queued until the gate opens, which happens only after the wait below.
  for (int i = 0; i < 15; ++i)
    pool.submit([gate] {
      std::unique_lock lock(gate->mutex);
      // The predicate covers a worker that gets here after notify_all: it finds go already set and
      // does not sleep.
      gate->release.wait(lock, [&] { return gate->go; });
    });
  auto quick = std::make_shared<std::promise<void>>();
  pool.submit([quick] { quick->set_value(); });
  EXPECT_EQ(quick->get_future().wait_for(5s), std::future_status::ready);
  {
    // The flag is set under the mutex so that a worker cannot check it, miss the notification and
    // then sleep for good.
    std::lock_guard lock(gate->mutex);
    gate->go = true;
  }
  gate->release.notify_all();
}

TEST(TaskPool, ThousandCallsInFlightAllAnswer) {
  TaskPool pool;
  Dispatcher dispatcher(pool, ShellOperations{}, kTestTable);
  // The counter and the promise are shared because the completions run on worker threads and hold
  // their own references.
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto all = std::make_shared<std::promise<void>>();
  auto done = all->get_future();
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(
        dispatcher.dispatch_command("pr_view", Json{{"repoPath", "/r"}, {"number", i}}, [answered, all](EncodedReply) {
          // The atomic increment gives each completion a different count, so exactly one sees
          // 1000. Setting the promise a second time would throw.
          if (++*answered == 1000) all->set_value();
        }));
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answered->load(), 1000);
}

}  // namespace
}  // namespace bw
