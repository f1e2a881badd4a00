// The comparison's reader: `git diff --raw -z -p` output as git writes it
// (any bytes, not yet read as UTF-8) after one byte that sets the size of
// the pieces it also arrives in. No crash; the pieces change nothing; every
// file's text comes from the input; and the JSON written file by file, as
// the command writes it, is exactly the generic writer's text of the files
// read as UTF-8.
#include "core/git/compare.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 64 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto as_text = [](const bw::DiffFile& f) {
    return bw::DiffFile{bw::decode_utf8_lossy(f.path), f.additions, f.deletions, bw::decode_utf8_lossy(f.patch)};
  };

  std::vector<bw::DiffFile> files;
  std::size_t bytes = 0;
  bw::JsonWriter streamed;
  streamed.begin_array();
  bw::CompareReader whole([&](bw::DiffFile& f) {
    bytes += f.patch.size();
    bw::write_value(streamed, f);
    files.push_back(as_text(f));
  });
  whole.feed(input);
  whole.finish();
  streamed.end_array();
  // At most one line feed is added, after the last file.
  if (bytes > input.size() + 1) __builtin_trap();

  std::vector<bw::DiffFile> cut;
  bw::CompareReader pieces([&](bw::DiffFile& f) { cut.push_back(as_text(f)); });
  for (std::size_t at = 0; at < input.size(); at += piece) pieces.feed(input.substr(at, piece));
  pieces.finish();
  if (cut != files) __builtin_trap();

  const auto json = bw::to_json(files);
  bw::fuzz::must_encode(json);
  if (bw::encode_json(files) != json.dump() || streamed.text() != json.dump()) __builtin_trap();
  return 0;
}
