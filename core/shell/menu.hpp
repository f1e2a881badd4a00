// The application menu: "Brimwater", "Edit" and "Window", and the one item
// of our own, "Preferences…", whose choice reaches every page.
#pragma once

#include "core/shell/shell.hpp"

namespace bw {

// The setup hook: builds the menu bar and installs it for the application.
void setup_app_menu(GtkApplication* app);

// The menu-event handler: "preferences" sends "menu-preferences" to every page.
void handle_menu_event(const std::string& id);

// The per-window actions behind the menu (minimise, close, editing commands).
void install_window_actions(PageWindow& page);

// Asks every window to close, each through its page's close guard.
void quit_all_windows();

}  // namespace bw
