// Text helpers shared by the runner and the parsers: lossy UTF-8 decoding and
// locale-independent white space and case handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// Decodes bytes as UTF-8; each maximal invalid subpart becomes one U+FFFD.
// NUL bytes are kept.
std::string decode_utf8_lossy(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at `pos` (1 for ASCII), or 0 when
// it is ill-formed; `bad` then holds the length of its maximal ill-formed
// subpart, which lossy decoding replaces with one U+FFFD.
std::size_t utf8_sequence_at(std::string_view bytes, std::size_t pos, std::size_t& bad);

// Whether the bytes are well-formed UTF-8 (NUL bytes allowed).
bool is_valid_utf8(std::string_view bytes);

// Removes characters with the Unicode White_Space property at both ends.
std::string_view trim_unicode(std::string_view text);

// Byte length of the Unicode white-space character at `pos`, or 0 (also
// when its sequence runs past the end of the text).
std::size_t white_space_at(std::string_view text, std::size_t pos);

// The first `count` characters (code points) of valid UTF-8.
std::string_view first_characters(std::string_view text, std::size_t count);

// Whether the text is empty or white space only.
bool is_blank(std::string_view text);

// Lower-cases the text for substring tests against lower-case ASCII patterns.
// Gives the same matches as the full Unicode lower-case mapping, independent
// of the process locale.
std::string lower_for_search(std::string_view text);

// Pieces of the text between runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text);

// The trimmed text as a signed decimal (optional "+" or "-"); 0 when it is
// empty, a lone sign, holds any other character, or overflows.
std::int64_t parse_i64_or_zero(std::string_view text);

// The text without trailing Unicode white space.
std::string_view trim_end_unicode(std::string_view text);

// Calls `record` with each piece of `text` between `sep` characters that is
// not blank; with '\n' as the separator, a carriage return before it is
// dropped as well.
template <class F>
void for_each_record(std::string_view text, char sep, F&& record) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (sep == '\n' && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!is_blank(piece)) record(piece);
  }
}

// Splits the record at `sep` into at most `fields.size()` fields; the last
// one ends at the next separator, anything after it is ignored. Answers how
// many fields were filled.
std::size_t split_fields(std::string_view record, char sep, std::span<std::string_view> fields);

// The first character (code point) of the text, whole; empty for an empty
// text. A lead byte whose sequence runs past the end gives what is there.
std::string_view first_character(std::string_view text);

// Git's output as a terminal would leave it: escape sequences dropped, and
// each line the last non-blank piece between its carriage returns (progress
// such as "Rebasing (1/2)\r" and the blanks that clear it go).
std::string terminal_text(std::string_view text);

// Calls `each` with every non-empty NUL-ended token of a `-z` listing.
template <class F>
void for_each_nul_token(std::string_view listing, F&& each) {
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t end = listing.find('\0', pos);
    if (end == std::string_view::npos) end = listing.size();
    if (end > pos) each(listing.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Walks the NUL-ended tokens of a `-z` listing one at a time, empty ones
// included; the final NUL ends the last token and starts no further one.
class NulTokens {
 public:
  explicit NulTokens(std::string_view listing) : rest_(listing) {}
  bool next(std::string_view& token) {
    if (pos_ >= rest_.size()) return false;
    std::size_t end = rest_.find('\0', pos_);
    if (end == std::string_view::npos) end = rest_.size();
    token = rest_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

 private:
  std::string_view rest_;
  std::size_t pos_ = 0;
};

}  // namespace bw
