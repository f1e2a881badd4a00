/*
 * Puts a scripted gh on the PATH and checks afterwards how it was run. The constructor names the
 * log and the reply folder through environment variables, tests write replies before the code
 * under test runs, and calls() reads the log back, one JSON object a line. The destructor goes
 * through that log before it puts the environment back.
 */
#include "support/fake_gh.hpp"

#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "support/checked_in.hpp"

namespace bw::test {

std::string FakeGh::folder() { return source_path("tests/support/fake-gh"); }

FakeGh::FakeGh(const std::string& version, bool installed) {
  // git and python stay reachable; no other gh is.
  const std::string path = installed ? folder() + ":/usr/bin:/bin" : dir_.path() + ":/nonexistent";
  env_.push_back(std::make_unique<ScopedEnv>("PATH", path));
  env_.push_back(std::make_unique<ScopedEnv>("FAKE_GH_LOG", dir_ / "calls.jsonl"));
  env_.push_back(std::make_unique<ScopedEnv>("FAKE_GH_VERSION", version));
  env_.push_back(std::make_unique<ScopedEnv>("FAKE_GH_REPLY", dir_ / "reply"));
  for (const char* name : {"FAKE_GH_AUTH", "FAKE_GH_DELAY", "GH_TOKEN", "GITHUB_TOKEN", "GH_REPO", "CLICOLOR_FORCE",
                           "GH_HOST", "GH_FORCE_TTY", "GH_DEBUG"})
    env_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  // A run that no test prepared gets empty output and exit code 0.
  reply("");
}

FakeGh::~FakeGh() {
  // Whatever a test checks, no gh run may ask for a token or carry a
  // variable that steers gh elsewhere.
  for (const auto& call : calls()) {
    std::string shown;
    for (const auto& a : call.argv) shown += a + " ";
    bool token = call.argv.size() >= 2 && call.argv[0] == "auth" && call.argv[1] == "token";
    // The flag counts at any position: "auth status --show-token" fails the check above, as
    // argv[1] is "status", and is caught here.
    for (const auto& a : call.argv) token = token || a == "--show-token";
    if (token) ADD_FAILURE() << "gh was asked for a token: " << shown;
    for (const char* name : {"GH_REPO", "CLICOLOR_FORCE", "GH_FORCE_TTY", "GH_HOST", "GH_DEBUG", "GIT_DIR"})
      if (call.env.contains(name)) ADD_FAILURE() << "gh ran with " << name << ": " << shown;
  }
  // Last set, first put back.
  while (!env_.empty()) env_.pop_back();
}

void FakeGh::auth(const std::string& form) { user_env("FAKE_GH_AUTH", form); }

void FakeGh::reply(const std::string& out, const std::string& err, int code) {
  write_file(dir_ / "reply/stdout", out);
  write_file(dir_ / "reply/stderr", err);
  write_file(dir_ / "reply/code", std::to_string(code));
}

void FakeGh::reply_for(const std::string& call, const std::string& out, const std::string& err, int code) {
  write_file(dir_ / ("reply/" + call + "/stdout"), out);
  write_file(dir_ / ("reply/" + call + "/stderr"), err);
  write_file(dir_ / ("reply/" + call + "/code"), std::to_string(code));
}

std::string FakeGh::stderr_reply_file() const { return dir_ / "reply/stderr"; }

void FakeGh::delay(double seconds) { user_env("FAKE_GH_DELAY", std::to_string(seconds)); }

void FakeGh::user_env(const std::string& name, const std::string& value) {
  // Setting a name again adds an entry instead of replacing one: after delay(1) and delay(2) both
  // are held, above the constructor's own entry for FAKE_GH_DELAY. Unwinding them out of order
  // would leave a test's value behind.
  env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

std::vector<FakeGh::Call> FakeGh::calls() const {
  std::vector<Call> out;
  std::ifstream in(dir_ / "calls.jsonl");
  std::string line;
  // With no log file the loop does not run and the result is empty; a line that is not JSON
  // throws.
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line);
    out.push_back({j.at("argv").get<std::vector<std::string>>(), j.at("cwd").get<std::string>(), j.at("env")});
  }
  return out;
}

}  // namespace bw::test
