// The window operations a page may call, each on its own window: moving and
// maximising it, and closing it.
#include <gdk/gdk.h>

#include <fmt/format.h>

#include "core/shell/facilities.hpp"

namespace bw {

namespace {

GdkToplevel* toplevel_of(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) ? GDK_TOPLEVEL(surface) : nullptr;
}

void start_dragging(GtkWindow* window) {
  GdkToplevel* toplevel = toplevel_of(window);
  if (!toplevel) return;
  GdkSurface* surface = GDK_SURFACE(toplevel);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  double x = 0, y = 0;
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
  gdk_toplevel_begin_move(toplevel, pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

}  // namespace

void window_start_dragging(PageWindow& caller, const CommandArgs&, const Responder& respond) {
  start_dragging(caller.window);
  answer_ok(respond, nullptr);
}

void window_toggle_maximize(PageWindow& caller, const CommandArgs&, const Responder& respond) {
  if (gtk_window_is_maximized(caller.window))
    gtk_window_unmaximize(caller.window);
  else
    gtk_window_maximize(caller.window);
  answer_ok(respond, nullptr);
}

// The page's answer to its close request, or its own decision to close.
void window_destroy(PageWindow& caller, const CommandArgs&, const Responder& respond) {
  // Answer first: the page goes away with its window.
  answer_ok(respond, nullptr);
  close_agreed(caller);
}

}  // namespace bw
