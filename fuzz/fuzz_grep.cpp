// The hit reader over arbitrary `git grep -z` output, fed whole and in two
// pieces split at the input's first byte: no crash, the same answer either
// way, every answer within its bounds and encodable.
#include "core/git/search.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The reader sees raw bytes as they stream, so no decoding first.
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  bw::GrepResult whole = bw::parse_grep_output(bytes);
  bw::GrepReader reader;
  std::size_t split = data[0] % (bytes.size() + 1);
  if (reader.feed(bytes.substr(0, split))) reader.feed(bytes.substr(split));
  bw::GrepResult pieces = reader.finish();
  if (pieces.hits != whole.hits || pieces.files != whole.files || pieces.truncated != whole.truncated) __builtin_trap();
  if (whole.hits.size() > bw::GREP_HIT_LIMIT || whole.files > whole.hits.size()) __builtin_trap();
  for (const auto& hit : whole.hits)
    if (bw::decode_utf8_lossy(hit.text).size() != hit.text.size() ||
        bw::first_characters(hit.text, bw::GREP_TEXT_LIMIT).size() != hit.text.size())
      __builtin_trap();  // valid UTF-8, at most the limit's characters
  bw::fuzz::must_encode(bw::to_json(whole));
  return 0;
}
