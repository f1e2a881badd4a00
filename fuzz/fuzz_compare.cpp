// The comparison's readers: a `--name-status -z` list and a patch, split at
// the first "\x1e\x1e" of the input, paired file by file. No crash, every
// file's text comes from the patch, and the one-pass writer agrees with the
// generic one.
#include "core/git/compare.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = bw::fuzz::decoded(data, size);
  const auto [names_text, patch] = bw::fuzz::two_parts(text, "\x1e\x1e");
  const auto names = bw::parse_name_status(names_text);
  const auto files = bw::split_patch(patch, names);
  std::size_t bytes = 0;
  for (const auto& f : files) bytes += f.patch.size();
  // At most one line feed is added, after the last file.
  if (bytes > patch.size() + 1) __builtin_trap();
  const auto json = bw::to_json(files);
  bw::fuzz::must_encode(json);
  if (bw::encode_json(files) != json.dump()) __builtin_trap();
  return 0;
}
