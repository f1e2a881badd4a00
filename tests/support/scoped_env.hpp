// An environment variable set or unset for one scope.
#pragma once

#include <optional>
#include <string>

namespace bw::test {

// Sets (or, given no value, unsets) an environment variable for the life of
// the object, then puts back the earlier value, or its absence.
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

}  // namespace bw::test
