#include "core/git/text.hpp"

#include <limits>

#include <cstdint>

namespace bw {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence led by `lead`, or 0 for a byte that
// cannot lead one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte depends on the lead byte.
bool second_byte_ok(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

bool continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Decodes one code point of valid UTF-8 at `pos`; returns its length.
std::size_t next_code_point(std::string_view text, std::size_t pos, char32_t& cp) {
  auto b = static_cast<unsigned char>(text[pos]);
  int len = sequence_length(b);
  if (len <= 1 || pos + static_cast<std::size_t>(len) > text.size()) {
    cp = b;
    return 1;
  }
  cp = b & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return static_cast<std::size_t>(len);
}

// Length of the code point that ends right before `end`, for valid UTF-8.
std::size_t previous_code_point(std::string_view text, std::size_t end, char32_t& cp) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && continuation(static_cast<unsigned char>(text[start]))) --start;
  std::size_t len = next_code_point(text, start, cp);
  if (start + len != end) {
    cp = static_cast<unsigned char>(text[end - 1]);
    return 1;
  }
  return len;
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned b0 = byte(pos);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2) return byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0 ? 2 : 0;
  unsigned b1 = byte(pos + 1), b2 = byte(pos + 2);
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
  if (b0 == 0xE2 && b1 == 0x80)                             // U+2000..U+202F
    return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
  return 0;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (; pos < text.size() && count > 0; --count) {
    char32_t cp;
    pos += next_code_point(text, pos, cp);
  }
  return text.substr(0, pos);
}

std::size_t utf8_sequence_at(std::string_view bytes, std::size_t pos, std::size_t& bad) {
  auto lead = static_cast<unsigned char>(bytes[pos]);
  int len = sequence_length(lead);
  if (len == 1) return 1;
  if (len == 0) {
    bad = 1;
    return 0;
  }
  int good = 1;
  while (good < len && pos + static_cast<std::size_t>(good) < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(good)]);
    if (!(good == 1 ? second_byte_ok(lead, byte) : continuation(byte))) break;
    ++good;
  }
  if (good == len) return static_cast<std::size_t>(len);
  bad = static_cast<std::size_t>(good);
  return 0;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Copy runs of ASCII in one go: most of git's output is ASCII.
    std::size_t run = i;
    while (run < n && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      i = run;
      continue;
    }
    std::size_t bad = 0;
    if (std::size_t len = utf8_sequence_at(bytes, i, bad)) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence_at(bytes, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    char32_t cp;
    std::size_t len = next_code_point(text, begin, cp);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  while (end > begin) {
    char32_t cp;
    std::size_t len = previous_code_point(text, end, cp);
    if (!is_white_space(cp)) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

std::string lower_for_search(std::string_view text) {
  // The patterns searched for are lower-case ASCII. Beyond A-Z, the only
  // characters whose Unicode lower-case form holds ASCII letters are
  // U+0130 (i + combining dot) and U+212A KELVIN SIGN (k); every other
  // character can neither make nor break a match, so it is kept as it is.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (text.compare(i, 2, "\xC4\xB0") == 0) {
      out.append("i\xCC\x87");
      ++i;
    } else if (text.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out.push_back('k');
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t ws = white_space_at(text, i);
    if (ws > 0) {
      i += ws;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && white_space_at(text, i) == 0) ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::int64_t parse_i64_or_zero(std::string_view text) {
  text = trim_unicode(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulate as a negative number so that the minimum value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    if (value < (kMin + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return 0;
    return -value;
  }
  return value;
}

std::string_view trim_end_unicode(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::size_t split_fields(std::string_view record, char sep, std::span<std::string_view> fields) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < fields.size()) {
    std::size_t end = record.find(sep, start);
    if (end == std::string_view::npos) {
      fields[count++] = record.substr(start);
      break;
    }
    fields[count++] = record.substr(start, end - start);
    start = end + 1;
  }
  return count;
}

std::string_view first_character(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return text.substr(0, len);
}

namespace {

// Length of the escape sequence at `pos` (text[pos] is ESC): CSI up to its
// final byte; OSC, DCS and the like up to BEL, ESC and a backslash, or the
// line end; else ESC and one character. One cut off runs to the end.
std::size_t escape_length(std::string_view text, std::size_t pos) {
  // Only ASCII ever ends a sequence, so no character is cut in half.
  auto ascii_in = [&](std::size_t i, unsigned char low, unsigned char high) {
    const auto byte = static_cast<unsigned char>(text[i]);
    return byte >= low && byte <= high;
  };
  std::size_t i = pos + 1;
  if (i >= text.size()) return 1;
  const char kind = text[i];
  if (kind == '[') {
    ++i;
    while (i < text.size() && ascii_in(i, 0x20, 0x3f)) ++i;
    if (i < text.size() && ascii_in(i, 0x40, 0x7e)) ++i;
    return i - pos;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    for (++i; i < text.size() && text[i] != '\n'; ++i) {
      if (text[i] == '\a') return i + 1 - pos;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
    }
    return i - pos;
  }
  return ascii_in(i, 0x20, 0x7e) ? 2 : 1;
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t line_start = 0;   // where the open line begins in `out`
  std::size_t piece_start = 0;  // where the open piece begins in `out`
  // Ends the open piece at a carriage return or line end: a blank piece
  // leaves the line as it was, any other replaces it.
  auto end_piece = [&] {
    if (is_blank(std::string_view(out).substr(piece_start))) {
      out.resize(piece_start);
    } else if (piece_start != line_start) {
      out.erase(line_start, piece_start - line_start);
    }
    piece_start = out.size();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\x1b') {
      i += escape_length(text, i);
    } else if (c == '\r') {
      end_piece();
      ++i;
    } else if (c == '\n') {
      end_piece();
      out.push_back('\n');
      line_start = piece_start = out.size();
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  end_piece();
  return out;
}

}  // namespace bw
