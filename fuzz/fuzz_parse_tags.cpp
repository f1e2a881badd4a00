// The tag list reader over arbitrary output.
#include "core/commands/command.hpp"
#include "core/git/tags.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  bw::fuzz::must_encode(bw::to_json(bw::parse_tag_list(text)));
  return 0;
}
