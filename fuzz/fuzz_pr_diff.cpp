// The per-file diff splitter over arbitrary output: every entry is one file
// header and what follows it, whole lines, with non-negative counts.
#include <cstdlib>

#include "core/commands/command.hpp"
#include "core/git/prs.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  auto files = bw::read_pr_files(text);
  for (const auto& f : files) {
    if (f.additions < 0 || f.deletions < 0 || !f.patch.starts_with("diff --git ") || !f.patch.ends_with('\n'))
      std::abort();
    if (f.patch.find("\ndiff --git ") != std::string::npos) std::abort();
  }
  bw::fuzz::must_encode(bw::to_json(files));
  return 0;
}
