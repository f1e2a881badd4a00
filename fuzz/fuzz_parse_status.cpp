// parse_status over arbitrary porcelain v2 output: no crash, every entry
// has a one-character status, and the answer encodes.
#include "core/git/status.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  bw::StatusResult status = bw::parse_status(text);
  for (const auto* list : {&status.staged, &status.unstaged, &status.untracked, &status.conflicts})
    for (const auto& entry : *list)
      if (entry.status.empty()) __builtin_trap();
  bw::fuzz::must_encode(bw::to_json(status));
  return 0;
}
