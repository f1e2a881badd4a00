// The branch list and the left/right counts over arbitrary output.
#include "core/commands/command.hpp"
#include "core/git/branches.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  auto branches = bw::parse_branches(text);
  // Tabs and line feeds must never survive inside a name, whatever the input holds.
  for (const auto& branch : branches)
    if (branch.name.find('\t') != std::string::npos || branch.name.find('\n') != std::string::npos) __builtin_trap();
  bw::fuzz::must_encode(bw::to_json(branches));
  // The same text goes to both readers, so each also meets input shaped for the other.
  auto counts = bw::parse_left_right_counts(text);
  bw::fuzz::must_encode(bw::to_json(counts));
  return 0;
}
