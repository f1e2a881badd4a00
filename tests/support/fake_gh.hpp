// The fake GitHub CLI of tests/support/fake-gh/, put first on PATH for one
// test, and what it recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/git_fixture.hpp"
#include "support/scoped_env.hpp"

namespace bw::test {

class FakeGh {
 public:
  // version: "2.23" or "2.46". With `installed` false no gh is on PATH at all.
  explicit FakeGh(const std::string& version = "2.23", bool installed = true);
  ~FakeGh();
  FakeGh(const FakeGh&) = delete;
  FakeGh& operator=(const FakeGh&) = delete;

  // The auth status form replayed (see the script).
  void auth(const std::string& form);
  // What every pr command answers, byte for byte.
  void reply(const std::string& out, const std::string& err = "", int code = 0);
  // What one call answers instead: "pr-list", "pr-view-12", "pr-diff", ...
  void reply_for(const std::string& call, const std::string& out, const std::string& err = "", int code = 0);
  void delay(double seconds);
  // Sets a variable in our own environment, which the runner passes on
  // unless it must not.
  void user_env(const std::string& name, const std::string& value);

  struct Call {
    std::vector<std::string> argv;
    std::string cwd;
    nlohmann::json env;  // the watched variables that were set
  };
  std::vector<Call> calls() const;

  // The file whose bytes every pr command writes to standard error, for a
  // test that writes more of them than it would want to hold.
  std::string stderr_reply_file() const;

  // The folder holding the fake program.
  static std::string folder();

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace bw::test
