/*
 * Reads one file of a repository and sorts it into text, media, binary or too large, with the
 * payload each kind needs. read_file_content checks the open file's type and size, reads it up to
 * a cap and hands the bytes to classify_file_bytes. The lower-cased extension decides both the
 * size limit and the media type, so both steps look it up in the same table. Failing to open or
 * read is an error, whereas a binary or oversized file is a normal answer without contents.
 */
#include "core/git/file_content.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/git/paths.hpp"
#include "core/git/text.hpp"

namespace bw {

std::string encode_json(const FileContent& c) {
  // Only an estimate to save regrowth: text gets an eighth more for its escapes, so 800 bytes of
  // text count as 900. An SVG has both a text and a data URL, hence the sum.
  std::size_t reserve =
      160 + c.ext.size() + (c.text ? c.text->size() + c.text->size() / 8 : 0) + (c.data_url ? c.data_url->size() : 0);
  return encode_json(c, reserve);
}

namespace {

struct MediaRow {
  std::string_view ext;
  ContentKind kind;
  std::string_view mime;
};

// The count must match the rows. A larger one would leave rows with an empty extension, which
// would match files that have none. SVG is absent because it is answered as text with a data URL
// added.
constexpr std::array<MediaRow, 19> kMedia{{
    {"png", ContentKind::image, "image/png"},       {"jpg", ContentKind::image, "image/jpeg"},
    {"jpeg", ContentKind::image, "image/jpeg"},     {"gif", ContentKind::image, "image/gif"},
    {"webp", ContentKind::image, "image/webp"},     {"avif", ContentKind::image, "image/avif"},
    {"bmp", ContentKind::image, "image/bmp"},       {"ico", ContentKind::image, "image/x-icon"},
    {"pdf", ContentKind::pdf, "application/pdf"},   {"mp4", ContentKind::video, "video/mp4"},
    {"mov", ContentKind::video, "video/quicktime"}, {"m4v", ContentKind::video, "video/x-m4v"},
    {"webm", ContentKind::video, "video/webm"},     {"mp3", ContentKind::audio, "audio/mpeg"},
    {"wav", ContentKind::audio, "audio/wav"},       {"ogg", ContentKind::audio, "audio/ogg"},
    {"oga", ContentKind::audio, "audio/ogg"},       {"m4a", ContentKind::audio, "audio/mp4"},
    {"flac", ContentKind::audio, "audio/flac"},
}};

constexpr std::string_view kSvgMime = "image/svg+xml";

// The match is exact, so the extension must already be in lower case. The pointer goes into the
// constant table and stays valid.
const MediaRow* media_row(std::string_view ext) {
  for (const auto& row : kMedia)
    if (row.ext == ext) return &row;
  return nullptr;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + base64_encode(bytes);
}

GitError io_failure(int error) { return GitError::parse(std::strerror(error)); }

// Reads at most `cap` bytes; a file that grew past its metadata size stops
// there instead of filling memory.
GitResult<std::string> read_capped(int fd, std::uint64_t expected, std::uint64_t cap) {
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(std::min(expected, cap)));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // A full buffer below the cap grows and reads again, because only an empty read proves the
      // end of the file. This also covers a file whose reported size is 0.
      if (bytes.size() >= cap) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, bytes.size() + 65536)));
    }
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_failure(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Cuts off the part of the buffer that was never filled.
  bytes.resize(have);
  return bytes;
}

}  // namespace

std::string_view content_kind_name(ContentKind kind) {
  switch (kind) {
    case ContentKind::text:
      return "text";
    case ContentKind::image:
      return "image";
    case ContentKind::pdf:
      return "pdf";
    case ContentKind::video:
      return "video";
    case ContentKind::audio:
      return "audio";
    case ContentKind::binary:
      return "binary";
    case ContentKind::too_large:
      return "too_large";
  }
  return "binary";
}

FileContent binary_content(std::string ext, std::uint64_t size) {
  FileContent c;
  c.kind = ContentKind::binary;
  c.ext = std::move(ext);
  c.size = size;
  return c;
}

FileContent too_large_content(std::string ext, std::uint64_t size) {
  FileContent c = binary_content(std::move(ext), size);
  c.kind = ContentKind::too_large;
  return c;
}

// Looks only at the last path component: "a.d/README" and ".gitignore" give an empty extension,
// "x.tar.GZ" gives "gz".
std::string file_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // Only ASCII letters change: every extension of the media table is ASCII.
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char, or bytes from 0x80 up could be sign-extended and spoil the bits of
  // their neighbours.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, taken six at a time: "Man" is 0x4D616E, giving 19, 22, 5, 46 and
    // so "TWFu".
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left; the absent ones count as zero bits and "=" fills the group: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The limits are tested against the bytes actually read, while `size` is only reported, so a file
// that grew after its size was taken is still caught.
FileContent classify_file_bytes(std::string ext, std::uint64_t size, std::string bytes) {
  if (const MediaRow* row = media_row(ext)) {
    if (bytes.size() > MEDIA_SIZE_LIMIT) return too_large_content(std::move(ext), size);
    FileContent c;
    c.kind = row->kind;
    c.mime = std::string(row->mime);
    c.data_url = data_url(row->mime, bytes);
    c.ext = std::move(ext);
    c.size = size;
    return c;
  }
  if (bytes.size() > TEXT_SIZE_LIMIT) return too_large_content(std::move(ext), size);
  const bool svg = ext == "svg";
  // Other files count as binary on a NUL near their start. An SVG skips this test but must still
  // be valid UTF-8 below.
  if (!svg) {
    std::string_view head(bytes.data(), std::min(bytes.size(), BINARY_SNIFF_LEN));
    if (head.find('\0') != std::string_view::npos) return binary_content(std::move(ext), size);
  }
  if (!is_valid_utf8(bytes)) return binary_content(std::move(ext), size);
  FileContent c;
  c.kind = ContentKind::text;
  // An empty file is not marked; "a\nb" is. This and the data URL need the bytes, so both come
  // before the move into `text`.
  c.no_final_newline = !bytes.empty() && bytes.back() != '\n';
  if (svg) {
    c.mime = std::string(kSvgMime);
    c.data_url = data_url(kSvgMime, bytes);
  }
  c.text = std::move(bytes);
  c.ext = std::move(ext);
  c.size = size;
  return c;
}

GitResult<FileContent> read_file_content(const std::string& repo_path, const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  bool missing = false;
  // A missing file is an error here like any other failure to open, so `missing` is not looked at.
  auto fd = open_repo_file(repo_path, path, O_RDONLY | O_NONBLOCK, missing);
  if (!fd) return fail(std::move(fd.error()));
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
  if (::fstat(fd->get(), &st) != 0) return fail(io_failure(errno));
  if (S_ISDIR(st.st_mode)) return fail(GitError::parse("that path is a folder"));
  if (!S_ISREG(st.st_mode)) return fail(GitError::parse("that path is not a regular file"));
  // Back to blocking reads for the regular file.
  int flags = ::fcntl(fd->get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);

  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string ext = file_extension(path);
  const std::uint64_t limit = media_row(ext) ? MEDIA_SIZE_LIMIT : TEXT_SIZE_LIMIT;
  // Answers from the metadata alone, without reading a file already known to be too large.
  if (size > limit) return too_large_content(std::move(ext), size);
  // The one byte beyond the limit lets classify_file_bytes tell a file that outgrew it from one
  // that fits exactly.
  auto bytes = read_capped(fd->get(), size, limit + 1);
  if (!bytes) return fail(bytes.error());
  return classify_file_bytes(std::move(ext), size, std::move(*bytes));
}

}  // namespace bw
