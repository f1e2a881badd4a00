// SipHash-1-3 with both keys zero: the stable hash behind repository ids.
#pragma once

#include <cstdint>
#include <string_view>

namespace bw {

std::uint64_t siphash13(std::string_view bytes);

}  // namespace bw
