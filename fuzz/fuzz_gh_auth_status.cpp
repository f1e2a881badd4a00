// The gh auth status reader over arbitrary output: each user it lists is a
// whole word, listed once, and at most one account is active.
#include <cstdlib>
#include <set>

#include "core/commands/command.hpp"
#include "core/git/accounts.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  auto accounts = bw::parse_gh_auth_status(text);
  std::set<std::string> users;
  int active = 0;
  for (const auto& a : accounts) {
    if (a.user.empty() || a.user.find(' ') != std::string::npos || !users.insert(a.user).second) std::abort();
    active += a.active ? 1 : 0;
  }
  if (active > 1) std::abort();
  bw::fuzz::must_encode(bw::to_json(bw::GhInfo{true, accounts}));
  return 0;
}
