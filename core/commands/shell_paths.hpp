// Checks of the immediate commands' inputs, shared by the program and the
// tests. No GTK here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw {

// The text before the first ":" when it is at least two characters of ASCII
// letters, digits, "+", "-" and "."; nothing otherwise (so "C:\..." and
// "/a:b" have none).
std::optional<std::string_view> has_url_scheme(std::string_view text);

// The failure text of "reveal_path" for this path, or nothing when it may go on.
std::optional<std::string> check_reveal_path(std::string_view path);
// The failure text of "open_path": only local paths and http(s) addresses.
std::optional<std::string> check_open_path(std::string_view path);
// The failure text for a repository id that is not lowercase hexadecimal
// (it becomes part of a window label and a page address).
std::optional<std::string> check_repo_id(std::string_view repo_id);

inline constexpr std::string_view kNotLocalPath = "Expected a local filesystem path.";
inline constexpr std::string_view kOnlyLocalOrHttp = "Only local paths and http(s) URLs can be opened from Brimwater.";

}  // namespace bw
