// A commit's changed paths (`diff-tree --name-status -z`) over arbitrary
// output: no crash, a status on every entry, and the answer encodes.
#include "core/git/commit_files.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = bw::fuzz::decoded(data, size);
  const auto files = bw::parse_commit_files(text);
  for (const auto& f : files)
    if (f.status.empty()) __builtin_trap();
  bw::fuzz::must_encode(bw::to_json(files));
  return 0;
}
