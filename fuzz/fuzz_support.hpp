// Shared checks of the parser fuzz targets. Every parser gets its input as
// the runner hands it over (decoded to valid UTF-8, invalid bytes replaced),
// and whatever it answers must encode as JSON without a replacement: a
// parser that cuts a multi-byte character in half fails here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/git/text.hpp"

namespace bw::fuzz {

inline std::string decoded(const std::uint8_t* data, std::size_t size) {
  return decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The parts of a two-part input before and after the first `sep`; without
// one, the second part is empty.
inline std::pair<std::string_view, std::string_view> two_parts(std::string_view text, std::string_view sep) {
  const std::size_t cut = text.find(sep);
  if (cut == std::string_view::npos) return {text, {}};
  return {text.substr(0, cut), text.substr(cut + sep.size())};
}

// Throws (and so crashes the run) on invalid UTF-8 in any text of the value.
inline void must_encode(const nlohmann::ordered_json& value) { (void)value.dump(); }

}  // namespace bw::fuzz
