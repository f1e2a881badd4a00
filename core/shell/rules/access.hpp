// Who may call a shell facility operation. The facility table
// (core/shell/facilities.cpp) is the access list: an operation not in it is
// not offered, and each row says which pages may call it. The program's own commands are
// not in this table: every page of ours may call them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/commands/command.hpp"

namespace bw {

struct PageWindow;

// Answers one page call on the main thread: success flag and the JSON text.
using Responder = std::function<void(bool ok, const std::string& json)>;

enum class Callers : std::uint8_t {
  app_windows,  // pages of our origin in the windows "main" and "repo-..."
};

using FacilityHandler = void (*)(PageWindow& caller, const CommandArgs& args, const Responder& respond);

struct FacilityRow {
  std::string_view name;  // "store.get"
  FacilityHandler handler;
  Callers callers;
};

// The row of exactly this name in the table, or nullptr.
const FacilityRow* find_facility(std::span<const FacilityRow> table, std::string_view name);

// Nothing when granted; else the refusal text.
std::optional<std::string> access_refusal(std::span<const FacilityRow> table, std::string_view operation,
                                          std::string_view window_label, bool own_origin);

}  // namespace bw
