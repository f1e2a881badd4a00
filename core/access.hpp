// Which shell facility operations a page may call, and from which windows.
// The program's own commands are not in this table: every page of ours may
// call them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bw {

// Every operation the shell offers ("store.get", "window.destroy", ...).
std::span<const std::string_view> facility_operations();

// Nothing when granted; else the refusal text. A grant needs an operation of
// the table, a page of our origin, and a window labelled "main" or "repo-...".
std::optional<std::string> access_refusal(std::string_view operation, std::string_view window_label,
                                          bool own_origin);

}  // namespace bw
