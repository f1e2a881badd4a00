#include "core/shell/rules/page_files.hpp"

#include <brotli/decode.h>

namespace bw {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view key) {
  for (const auto& file : files)
    if (file.path == key) return &file;
  return nullptr;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const EmbeddedFile* lookup_page_file(std::span<const EmbeddedFile> files, std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty() || decoded == "/") decoded = "index.html";
  std::string key = decoded.front() == '/' ? decoded : "/" + decoded;
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (const EmbeddedFile* file = find_file(files, candidate)) return file;
  return nullptr;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"}, {".css", "text/css"},
      {".map", "application/json"},  {".json", "application/json"}, {".svg", "image/svg+xml"},   {".png", "image/png"},
      {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},        {".webp", "image/webp"},     {".otf", "font/otf"},
      {".ttf", "font/ttf"},          {".woff", "font/woff"},        {".woff2", "font/woff2"},    {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  };
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& kind : kinds)
    if (ends_with(name, kind.extension)) return kind.type;
  return "application/octet-stream";
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  auto result =
      BrotliDecoderDecompress(file.brotli_size, file.brotli, &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return out;
}

std::vector<std::string> policy_hashes(const EmbeddedPage& page, std::string_view page_path) {
  std::vector<std::string> hashes(page.script_hashes.begin(), page.script_hashes.end());
  for (const auto& entry : page.page_hashes)
    if (entry.page == page_path) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
  return hashes;
}

}  // namespace bw
