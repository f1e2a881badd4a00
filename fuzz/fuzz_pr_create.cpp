// The address read from `gh pr create` output, over arbitrary output: the
// end of the output's last non-blank line, one line, never ending in white
// space, whole characters only, empty only for a blank output.
#include <cstdlib>

#include "core/commands/command.hpp"
#include "core/git/prs.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = bw::fuzz::decoded(data, size);
  const std::string address = bw::created_pr_address(text);
  const std::string_view kept = bw::trim_end_unicode(text);
  if (address.find('\n') != std::string::npos) std::abort();
  if (bw::trim_end_unicode(address).size() != address.size()) std::abort();
  if (address.empty() != bw::trim_unicode(text).empty()) std::abort();
  if (!kept.ends_with(address)) std::abort();
  bw::fuzz::must_encode(bw::Json(address));
  return 0;
}
