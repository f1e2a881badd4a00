#include "core/git/guard.hpp"

#include <string>

namespace bw {

GitResult<void> refuse_option_like(std::string_view value, std::string_view what) {
  if (!value.empty() && value.front() == '-') {
    return fail(GitError::parse(std::string(what) + " must not begin with \"-\": " + std::string(value)));
  }
  return {};
}

}  // namespace bw
