#include "core/git/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes of `word` is written other than as itself:
// a control character, '"', '\\', or a byte of a multi-byte sequence (which
// is checked as UTF-8 one by one).
bool needs_care(std::uint64_t word) {
  const std::uint64_t control = (word - 0x20 * kOnes) & ~word;
  const std::uint64_t quote = word ^ ('"' * kOnes);
  const std::uint64_t backslash = word ^ ('\\' * kOnes);
  const std::uint64_t zero_quote = (quote - kOnes) & ~quote;
  const std::uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  return ((word | control | zero_quote | zero_backslash) & kHighs) != 0;
}

// The input bytes handled per round: each writes at most six output bytes
// ("\u001f"), and the room for them is made once per round.
constexpr std::size_t kRound = 16384;

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t stop = std::min(text.size(), i + kRound);
    const std::size_t at = out.size();
    // A multi-byte sequence begun before `stop` may end up to three bytes past it.
    out.resize_and_overwrite(at + (stop - i) * 6 + 3, [&](char* data, std::size_t) {
      char* o = data + at;
      while (i < stop) {
        // Eight plain bytes at a time: most of a text is ASCII without escapes.
        if (i + 8 <= stop) {
          std::uint64_t word;
          std::memcpy(&word, text.data() + i, 8);
          if (!needs_care(word)) {
            std::memcpy(o, &word, 8);
            o += 8;
            i += 8;
            continue;
          }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
          *o++ = static_cast<char>(c);
          ++i;
          continue;
        }
        if (c >= 0x80) {
          std::size_t bad = 0;
          if (std::size_t len = utf8_sequence_at(text, i, bad)) {
            std::memcpy(o, text.data() + i, len);
            o += len;
            i += len;
          } else {
            std::memcpy(o, "\xEF\xBF\xBD", 3);
            o += 3;
            i += bad;
          }
          continue;
        }
        *o++ = '\\';
        switch (c) {
          case '"':
            *o++ = '"';
            break;
          case '\\':
            *o++ = '\\';
            break;
          case '\b':
            *o++ = 'b';
            break;
          case '\t':
            *o++ = 't';
            break;
          case '\n':
            *o++ = 'n';
            break;
          case '\f':
            *o++ = 'f';
            break;
          case '\r':
            *o++ = 'r';
            break;
          default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = kHex[c >> 4];
            *o++ = kHex[c & 0xF];
        }
        ++i;
      }
      return static_cast<std::size_t>(o - data);
    });
  }
  out.push_back('"');
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_.push_back(bracket);
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  out_.push_back(bracket);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_.push_back(':');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  separate();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_.append("null");
  return *this;
}

}  // namespace bw
