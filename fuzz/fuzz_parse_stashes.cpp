// The stash list reader over arbitrary output.
#include "core/commands/command.hpp"
#include "core/git/stash.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  bw::fuzz::must_encode(bw::to_json(bw::parse_stash_list(text)));
  return 0;
}
