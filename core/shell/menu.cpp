#include "core/shell/menu.hpp"

#include <vector>

namespace bw {

namespace {

GMenuItem* item(const char* label, const char* action, const char* accel = nullptr) {
  GMenuItem* entry = g_menu_item_new(label, action);
  // Shown in the menu; only the accelerators set on the application are bound,
  // so the page's editor keeps Ctrl+Z/Y/X/C/V/A.
  if (accel) g_menu_item_set_attribute(entry, "accel", "s", accel);
  return entry;
}

void append(GMenu* section, GMenuItem* entry) {
  g_menu_append_item(section, entry);
  g_object_unref(entry);
}

GMenu* section_of(std::vector<GMenuItem*> entries) {
  GMenu* section = g_menu_new();
  for (GMenuItem* entry : entries) append(section, entry);
  return section;
}

void add_section(GMenu* menu, GMenu* section) {
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
}

void add_submenu(GMenu* bar, const char* label, GMenu* menu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
}

// The menu's About carries empty details: no texts of its own and no icon.
void show_about() {
  GtkWindow* parent = gtk_application_get_active_window(shell().app);
  gtk_show_about_dialog(parent, "program-name", "", "logo-icon-name", "", nullptr);
}

PageWindow* page_of_action(gpointer data) { return find_window(*static_cast<std::string*>(data)); }

void run_editing(gpointer data, const char* command) {
  if (PageWindow* page = page_of_action(data)) webkit_web_view_execute_editing_command(page->view, command);
}

}  // namespace

void handle_menu_event(const std::string& id) {
  if (id == "preferences") emit_event("menu-preferences", nullptr);
}

void quit_all_windows() { quit_program(); }

void setup_app_menu(GtkApplication* app) {
  struct AppAction {
    const char* name;
    void (*run)();
  };
  static const AppAction actions[] = {
      {"about", show_about},  {"preferences", [] { handle_menu_event("preferences"); }},
      {"hide-others", [] {}},  // nothing to do on this desktop
      {"show-all", [] {}},    {"quit", quit_all_windows},
  };
  for (const auto& entry : actions) {
    GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
    g_signal_connect(action, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer run) { reinterpret_cast<void (*)()>(run)(); }),
                     reinterpret_cast<gpointer>(entry.run));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
  }
  const char* preferences[] = {"<Control>comma", nullptr};
  const char* hide[] = {"<Control>h", nullptr};
  const char* hide_others[] = {"<Control><Alt>h", nullptr};
  const char* minimize[] = {"<Control>m", nullptr};
  gtk_application_set_accels_for_action(app, "app.preferences", preferences);
  gtk_application_set_accels_for_action(app, "win.hide", hide);
  gtk_application_set_accels_for_action(app, "app.hide-others", hide_others);
  gtk_application_set_accels_for_action(app, "win.minimize", minimize);

  GMenu* brimwater = g_menu_new();
  add_section(brimwater, section_of({item("_About", "app.about")}));
  add_section(brimwater, section_of({item("Preferences\u2026", "app.preferences")}));
  add_section(brimwater, section_of({item("_Hide", "win.hide"), item("Hide Others", "app.hide-others"),
                                     item("Show All", "app.show-all")}));
  add_section(brimwater, section_of({item("_Exit", "app.quit")}));

  GMenu* edit = g_menu_new();
  add_section(edit, section_of({item("Undo", "win.undo", "<Control>z"), item("Redo", "win.redo", "<Control>y")}));
  add_section(edit, section_of({item("Cu_t", "win.cut", "<Control>x"), item("_Copy", "win.copy", "<Control>c"),
                                item("_Paste", "win.paste", "<Control>v"),
                                item("Select _All", "win.select-all", "<Control>a")}));

  GMenu* window = g_menu_new();
  add_section(window, section_of({item("_Minimize", "win.minimize")}));
  add_section(window, section_of({item("Close", "win.close", "<Alt>F4")}));

  GMenu* bar = g_menu_new();
  add_submenu(bar, "Brimwater", brimwater);
  add_submenu(bar, "Edit", edit);
  add_submenu(bar, "Window", window);
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

void install_window_actions(PageWindow& page) {
  struct WindowAction {
    const char* name;
    void (*run)(gpointer label);
  };
  static const WindowAction actions[] = {
      // Hiding a window with no way back would lose it: hide minimises.
      {"hide",
       [](gpointer d) {
         if (auto* p = page_of_action(d)) gtk_window_minimize(p->window);
       }},
      {"minimize",
       [](gpointer d) {
         if (auto* p = page_of_action(d)) gtk_window_minimize(p->window);
       }},
      {"close",
       [](gpointer d) {
         if (auto* p = page_of_action(d)) gtk_window_close(p->window);
       }},
      {"undo", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_UNDO); }},
      {"redo", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_REDO); }},
      {"cut", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_CUT); }},
      {"copy", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_COPY); }},
      {"paste", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_PASTE); }},
      {"select-all", [](gpointer d) { run_editing(d, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
  };
  for (const auto& entry : actions) {
    GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
    struct Bound {
      void (*run)(gpointer);
      std::string label;
    };
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          auto* bound = static_cast<Bound*>(data);
          bound->run(&bound->label);
        }),
        new Bound{entry.run, page.label}, [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); },
        GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(page.window), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace bw
