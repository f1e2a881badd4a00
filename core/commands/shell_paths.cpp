/*
 * Judges by syntax alone the strings that come with immediate commands; the file system is not
 * touched. Both path checks rest on has_url_scheme. Each check returns the failure text, so an
 * empty optional means that the command may go on.
 */
#include "core/commands/shell_paths.hpp"

namespace bw {

namespace {

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<std::string_view> has_url_scheme(std::string_view text) {
  // Only the first colon counts. A relative file name such as "ab:c" therefore has the scheme
  // "ab", and check_reveal_path refuses it.
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!scheme_char(text[i])) return std::nullopt;
  return text.substr(0, colon);
}

std::optional<std::string> check_reveal_path(std::string_view path) {
  if (has_url_scheme(path)) return std::string(kNotLocalPath);
  return std::nullopt;
}

std::optional<std::string> check_open_path(std::string_view path) {
  auto scheme = has_url_scheme(path);
  if (!scheme) return std::nullopt;
  std::string lower(*scheme);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // An address has "//" after the scheme; "http:foo" would be taken by the
  // desktop as a relative name of something else.
  if ((lower == "http" || lower == "https") && path.substr(scheme->size() + 1).starts_with("//")) return std::nullopt;
  return std::string(kOnlyLocalOrHttp);
}

std::optional<std::string> check_repo_id(std::string_view repo_id) {
  // Sixteen digits pass; seventeen, an empty id or "AB" fail.
  bool ok = !repo_id.empty() && repo_id.size() <= 16;
  for (char c : repo_id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) ok = false;
  if (ok) return std::nullopt;
  return std::string("Invalid repository id: expected up to 16 lowercase hexadecimal digits.");
}

}  // namespace bw
