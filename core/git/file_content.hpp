// One work-tree file read for viewing: text for the editor, a data address
// for media, or the reason it is not shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

enum class ContentKind : std::uint8_t { text, image, pdf, video, audio, binary, too_large };

std::string_view content_kind_name(ContentKind kind);

inline constexpr std::uint64_t TEXT_SIZE_LIMIT = 2'000'000;
inline constexpr std::uint64_t MEDIA_SIZE_LIMIT = 12'000'000;
inline constexpr std::size_t BINARY_SNIFF_LEN = 8000;

struct FileContent {
  ContentKind kind = ContentKind::binary;
  std::optional<std::string> text;
  std::optional<std::string> data_url;
  std::optional<std::string> mime;
  std::string ext;
  std::uint64_t size = 0;
  bool no_final_newline = false;

  bool operator==(const FileContent&) const = default;
};

template <class V>
void visit_fields(const FileContent& c, V&& field) {
  field("kind", content_kind_name(c.kind));
  field("text", c.text);
  field("data_url", c.data_url);
  field("mime", c.mime);
  field("ext", c.ext);
  field("size", static_cast<std::int64_t>(c.size));
  field("no_final_newline", c.no_final_newline);
}

// A file read for viewing: megabytes of text or Base64, copied once.
std::string encode_json(const FileContent& content);

FileContent binary_content(std::string ext, std::uint64_t size);
FileContent too_large_content(std::string ext, std::uint64_t size);

// The lower-cased text after the last "." of the last component, "" when the
// component has none or only a leading one (".gitignore").
std::string file_extension(std::string_view path);

// Standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// Sorts bytes already read into their answer; `size` is the metadata length.
FileContent classify_file_bytes(std::string ext, std::uint64_t size, std::string bytes);

// Reads regular files only (a FIFO or device would block a worker), and never
// more than the kind's limit plus one byte.
GitResult<FileContent> read_file_content(const std::string& repo_path, const std::string& path);

}  // namespace bw
