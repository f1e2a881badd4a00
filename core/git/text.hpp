// Text helpers shared by the runner and the parsers: lossy UTF-8 decoding and
// locale-independent white space and case handling.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bw {

// Decodes bytes as UTF-8; each maximal invalid subpart becomes one U+FFFD.
// NUL bytes are kept.
std::string decode_utf8_lossy(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at `pos` (1 for ASCII), or 0 when
// it is ill-formed; `bad` then holds the length of its maximal ill-formed
// subpart, which lossy decoding replaces with one U+FFFD.
std::size_t utf8_sequence_at(std::string_view bytes, std::size_t pos, std::size_t& bad);

// Removes characters with the Unicode White_Space property at both ends.
std::string_view trim_unicode(std::string_view text);

// Whether the text is empty or white space only.
bool is_blank(std::string_view text);

// Lower-cases the text for substring tests against lower-case ASCII patterns.
// Gives the same matches as the full Unicode lower-case mapping, independent
// of the process locale.
std::string lower_for_search(std::string_view text);

}  // namespace bw
