// The embedded page: its files, stored Brotli-compressed in static tables made
// at build time, and the lookup rules of the page scheme. No GTK here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index.js", ...
  const unsigned char* brotli;
  std::size_t brotli_size;
  std::size_t size;  // decompressed
};

// The hashes of one HTML page's inline scripts.
struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedPage {
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;  // for every page: the bundle's "'sha256-...'"
  std::span<const PageScriptHashes> page_hashes;
};

// The tables generated from the page's build output.
const EmbeddedPage& embedded_page();

// get: the file stored under exactly this key.
const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view key);

// The file that answers a request path: query and fragment ignored, one
// trailing "/" dropped, percent-escapes decoded; then the path, the path with
// ".html", the path with "/index.html", and "/index.html" in that order.
const EmbeddedFile* lookup_page_file(std::span<const EmbeddedFile> files, std::string_view request_path);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The content type by the file name's extension.
std::string_view content_type_for(std::string_view path);

// The file's bytes; nothing when the stored stream is damaged.
std::optional<std::string> decompress(const EmbeddedFile& file);

// The script hashes for every page followed by the page's own list.
std::vector<std::string> policy_hashes(const EmbeddedPage& page, std::string_view page_path);

}  // namespace bw
