#include "core/shell/rules/csp.hpp"

namespace bw {

std::string content_security_policy(std::span<const std::string> script_hashes) {
  std::string script_src = "script-src 'self'";
  for (const auto& hash : script_hashes) script_src += " " + hash;
  std::string policy;
  for (const std::string& directive : {
           std::string("default-src 'self'"),
           script_src,
           std::string("style-src 'self' 'unsafe-inline'"),
           "img-src 'self' data: blob: " + std::string(kHostAvatarOrigin) + " " + std::string(kHashAvatarOrigin),
           std::string("media-src 'self' data: blob:"),
           std::string("object-src data: blob:"),
           std::string("font-src 'self'"),
           std::string("connect-src 'self'"),
       }) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

}  // namespace bw
