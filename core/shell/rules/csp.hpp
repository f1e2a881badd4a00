// The content security policy sent with every HTML answer of the page scheme.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace bw {

// The page's own origin: brimwater://app
inline constexpr std::string_view kPageScheme = "brimwater";
inline constexpr std::string_view kPageOrigin = "brimwater://app";

// Profile pictures by user name, and images by e-mail hash (the avatars).
inline constexpr std::string_view kHostAvatarOrigin = "https://avatars.githubusercontent.com";
inline constexpr std::string_view kHashAvatarOrigin = "https://www.gravatar.com";

// The eight directives in their order; script-src extended by `script_hashes`.
// The bridge is a script message handler, not an address, so connect-src
// needs nothing beyond the page's own origin.
std::string content_security_policy(std::span<const std::string> script_hashes);

}  // namespace bw
