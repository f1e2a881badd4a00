// Fuzzes the page scheme's path lookup: any request path answers a stored
// file or nothing, and the content type is always one of the table's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/shell/rules/page_files.hpp"

namespace {

const unsigned char kNoBytes[] = {0};
const bw::EmbeddedFile kFiles[] = {
    {"/index.html", kNoBytes, 0, 0},          {"/assets/index.js", kNoBytes, 0, 0},
    {"/assets/index.js.map", kNoBytes, 0, 0}, {"/docs/index.html", kNoBytes, 0, 0},
    {"/about.html", kNoBytes, 0, 0},
};
const bw::EmbeddedFile kNoIndex[] = {{"/assets/index.js", kNoBytes, 0, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  const bw::EmbeddedFile* file = bw::lookup_page_file(kFiles, path);
  if (!file) __builtin_trap();  // the index page is the last resort
  if (file < kFiles || file >= kFiles + 5) __builtin_trap();
  const bw::EmbeddedFile* other = bw::lookup_page_file(kNoIndex, path);
  if (other && other != kNoIndex) __builtin_trap();
  if (bw::content_type_for(path).empty()) __builtin_trap();
  (void)bw::percent_decode(path);
  return 0;
}
