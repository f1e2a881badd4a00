// The fake GitHub CLI of tests/support/fake-gh/, put first on PATH for one
// test, and what it recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/git_fixture.hpp"

namespace bw::test {

// Sets an environment variable for the life of the object, then puts the
// earlier value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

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

  // The folder holding the fake program.
  static std::string folder();

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace bw::test
