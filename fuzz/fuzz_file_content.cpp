// The file-content reader's sorting of bytes already read: the first line is
// the file's path, the rest its raw bytes (not decoded: files are read as
// they are). No crash, the answer encodes, and the one-pass writer agrees
// with the generic one.
#include "core/git/file_content.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string path = bw::fuzz::decoded(data, eol == std::string_view::npos ? size : eol);
  std::string bytes(eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1));
  const auto content = bw::classify_file_bytes(bw::file_extension(path), bytes.size(), std::move(bytes));
  const auto json = bw::to_json(content);
  bw::fuzz::must_encode(json);
  if (bw::encode_json(content) != json.dump()) __builtin_trap();
  return 0;
}
