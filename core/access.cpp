/*
 * Decides whether a page may run one of the shell's own operations. The name is looked up in a
 * fixed table first, then the page's origin and then the window's label are checked, and the first
 * check that fails supplies the refusal text.
 */
#include "core/access.hpp"

#include <array>

#include <fmt/format.h>

namespace bw {

namespace {

// The size is written out and must follow the list: extra names do not compile, while a size left
// too large pads the end with empty names, and an empty operation would then count as known.
constexpr std::array<std::string_view, 48> kOperations{
    "app.name", "app.version", "app.identifier", "app.shell_version",
    "dialog.message", "dialog.open", "dialog.save",
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    "store.open", "store.find", "store.get", "store.set", "store.has", "store.delete", "store.clear",
    "store.reset", "store.keys", "store.values", "store.entries", "store.length", "store.reload",
    "store.save",
    "window.list", "window.title", "window.theme", "window.scale_factor", "window.inner_size",
    "window.outer_size", "window.current_monitor", "window.available_monitors", "window.is_closable",
    "window.is_decorated", "window.is_focused", "window.is_fullscreen", "window.is_maximizable",
    "window.is_maximized", "window.is_minimizable", "window.is_minimized", "window.is_resizable",
    "window.is_visible", "window.start_dragging", "window.toggle_maximize", "window.destroy",
    "webview.list", "webview.size",
};

// Both window patterns stand in every entry.
bool label_allowed(std::string_view label) { return label == "main" || label.starts_with("repo-"); }

}  // namespace

std::span<const std::string_view> facility_operations() { return kOperations; }

std::optional<std::string> access_refusal(std::string_view operation, std::string_view window_label,
                                          bool own_origin) {
  bool known = false;
  for (auto name : facility_operations()) known = known || name == operation;
  if (!known) return fmt::format("Operation {} is not offered by this shell.", operation);
  if (!own_origin) return fmt::format("Operation {} is not available to this page.", operation);
  // The prefix test asks for nothing after the dash, so "repo-" passes and "repo" is refused.
  if (!label_allowed(window_label))
    return fmt::format("Operation {} is not available to window {}.", operation, window_label);
  return std::nullopt;
}

}  // namespace bw
