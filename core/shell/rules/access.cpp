#include "core/shell/rules/access.hpp"

#include <fmt/format.h>

namespace bw {

namespace {

bool label_allowed(Callers callers, std::string_view label) {
  switch (callers) {
    case Callers::app_windows:
      return label == "main" || label.starts_with("repo-");
  }
  return false;
}

}  // namespace

const FacilityRow* find_facility(std::span<const FacilityRow> table, std::string_view name) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

std::optional<std::string> access_refusal(std::span<const FacilityRow> table, std::string_view operation,
                                          std::string_view window_label, bool own_origin) {
  const FacilityRow* row = find_facility(table, operation);
  if (!row) return fmt::format("Operation {} is not offered by this shell.", operation);
  if (!own_origin) return fmt::format("Operation {} is not available to this page.", operation);
  if (!label_allowed(row->callers, window_label))
    return fmt::format("Operation {} is not available to window {}.", operation, window_label);
  return std::nullopt;
}

}  // namespace bw
