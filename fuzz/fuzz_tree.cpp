// The project tree's merge of the three ls-files listings with the status.
// The input holds the four outputs one after the other, split at the byte
// 0xFF (which UTF-8 never contains): tracked, untracked, ignored, status.
// Each path is listed once and the list is sorted by its bytes.
#include <array>

#include "core/commands/command.hpp"
#include "core/git/files.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string, 4> parts;
  for (std::size_t i = 0; i < 4; ++i) {
    auto cut = i < 3 ? input.find('\xff') : std::string_view::npos;
    parts[i] = bw::decode_utf8_lossy(input.substr(0, cut));
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  bw::StatusResult status = bw::parse_status(parts[3]);
  auto files = bw::merge_tree_files(parts[0], parts[1], parts[2], status);
  for (std::size_t i = 1; i < files.size(); ++i)
    if (!(files[i - 1].path < files[i].path)) __builtin_trap();  // sorted, each path once
  bw::fuzz::must_encode(bw::to_json(files));
  return 0;
}
