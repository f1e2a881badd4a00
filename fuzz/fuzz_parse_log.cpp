// parse_log and the decoration reader over arbitrary log output.
#include "core/commands/command.hpp"
#include "core/git/log.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  auto commits = bw::parse_log(text);
  for (const auto& commit : commits)
    if (commit.hash.find('\0') != std::string::npos || commit.subject.find('\0') != std::string::npos ||
        commit.hash.empty())
      __builtin_trap();  // a field never holds its separator; a record always has its hash
  bw::fuzz::must_encode(bw::to_json(commits));
  bw::fuzz::must_encode(bw::to_json(bw::parse_decorations(text)));
  bw::fuzz::must_encode(bw::to_json(bw::split_words(text)));
  (void)bw::parse_i64_or_zero(text);
  return 0;
}
