// The window and web view operations a page may call: moving and maximising
// its window, destroying it, and the queries GTK can answer.
#include <gdk/gdk.h>

#include <fmt/format.h>

#include "core/facilities.hpp"

namespace bw {

namespace {

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // GDK may have no connector name for a monitor; the page then gets an empty string.
  const char* name = gdk_monitor_get_connector(monitor);
  return Json{{"name", name ? name : ""},
              {"width", area.width},
              {"height", area.height},
              {"x", area.x},
              {"y", area.y},
              {"scale_factor", gdk_monitor_get_scale_factor(monitor)}};
}

GdkToplevel* toplevel_of(GtkWindow* window) {
  // A window has no surface until it is realized, so callers must expect null from this function.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) ? GDK_TOPLEVEL(surface) : nullptr;
}

bool minimized(GtkWindow* window) {
  GdkToplevel* toplevel = toplevel_of(window);
  return toplevel && (gdk_toplevel_get_state(toplevel) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void start_dragging(GtkWindow* window) {
  GdkToplevel* toplevel = toplevel_of(window);
  // Without a surface or a pointer the move is quietly skipped, and the page still gets a null
  // success from facility_window.
  if (!toplevel) return;
  GdkSurface* surface = GDK_SURFACE(toplevel);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  double x = 0, y = 0;
  // The move has to start from the pointer's place in the surface's own coordinates, so it is
  // asked for here; the page does not send it.
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
  gdk_toplevel_begin_move(toplevel, pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

}  // namespace

void facility_window(PageWindow& caller, std::string_view operation, const Json& args, const Responder& respond) {
  auto& windows = shell().windows;
  // Listing comes before the label lookup because it concerns no single window and must not fail
  // over a wrong label.
  if (operation == "window.list" || operation == "webview.list") {
    Json labels = Json::array();
    for (auto& [label, page] : windows) labels.push_back(label);
    return answer_ok(respond, labels);
  }
  // Without a label the caller's own window is meant; with one, a page can address another window.
  std::string label = arg_text(args, "label", caller.label);
  PageWindow* target = find_window(label);
  if (!target) return answer_error(respond, fmt::format("There is no window labelled {}.", label));
  GtkWindow* window = target->window;
  // With the prefix cut off, "window.title" and "webview.title" give the same answer. Only the
  // list and "webview.size" are matched by their full names.
  std::string_view op = operation.substr(operation.find('.') + 1);

  if (operation == "webview.size")
    return answer_ok(respond, Json{{"width", gtk_widget_get_width(GTK_WIDGET(target->view))},
                                   {"height", gtk_widget_get_height(GTK_WIDGET(target->view))}});
  if (op == "title") return answer_ok(respond, gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (op == "theme") {
    // Must be a gboolean, which is an int: g_object_get writes through the pointer, and a bool
    // would be too small. The setting belongs to the display's GTK settings, not to the target
    // window.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return answer_ok(respond, dark ? "dark" : "light");
  }
  if (op == "scale_factor") return answer_ok(respond, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // Both names give the widget's size in application pixels. At scale factor 2, a width of 800
  // covers 1600 device pixels.
  if (op == "inner_size" || op == "outer_size")
    return answer_ok(respond, Json{{"width", gtk_widget_get_width(GTK_WIDGET(window))},
                                   {"height", gtk_widget_get_height(GTK_WIDGET(window))}});
  if (op == "current_monitor") {
    // For a window not yet realized the monitor stays null, and monitor_json turns that into a
    // JSON null.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface) : nullptr;
    return answer_ok(respond, monitor_json(monitor));
  }
  if (op == "available_monitors") {
    Json list = Json::array();
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
      // g_list_model_get_item returns a new reference, so each one is released after monitor_json
      // has copied its values.
      auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
      list.push_back(monitor_json(monitor));
      g_object_unref(monitor);
    }
    return answer_ok(respond, list);
  }
  // A gboolean is an int and would reach the page as 0 or 1; the cast makes it true or false. The
  // queries below do the same.
  if (op == "is_closable") return answer_ok(respond, static_cast<bool>(gtk_window_get_deletable(window)));
  if (op == "is_decorated") return answer_ok(respond, static_cast<bool>(gtk_window_get_decorated(window)));
  if (op == "is_focused") return answer_ok(respond, static_cast<bool>(gtk_window_is_active(window)));
  if (op == "is_fullscreen") return answer_ok(respond, static_cast<bool>(gtk_window_is_fullscreen(window)));
  // One GTK property answers both questions, so the two can never differ.
  if (op == "is_maximizable" || op == "is_resizable")
    return answer_ok(respond, static_cast<bool>(gtk_window_get_resizable(window)));
  if (op == "is_maximized") return answer_ok(respond, static_cast<bool>(gtk_window_is_maximized(window)));
  if (op == "is_minimizable") return answer_ok(respond, true);
  if (op == "is_minimized") return answer_ok(respond, minimized(window));
  // A minimized window counts as not visible here, although GTK still reports its widget as
  // visible. The && already yields a bool, so no cast is needed.
  if (op == "is_visible") return answer_ok(respond, gtk_widget_get_visible(GTK_WIDGET(window)) && !minimized(window));
  if (op == "start_dragging") {
    start_dragging(window);
    return answer_ok(respond, nullptr);
  }
  if (op == "toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return answer_ok(respond, nullptr);
  }
  if (op == "destroy") {
    // Answer first: the page goes away with its window.
    answer_ok(respond, nullptr);
    // The window and its page entry must not be used after this call, hence the immediate return.
    gtk_window_destroy(window);
    return;
  }
  answer_error(respond, fmt::format("Operation {} is not offered by this shell.", operation));
}

}  // namespace bw
