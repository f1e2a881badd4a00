/* The floor of our stack for the footprint benchmark: one GTK 4 window with
 * one WebKitGTK 6.0 view showing a one-line page, with the same window size,
 * background and rendering settings as the program, and nothing else. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char kPage[] =
    "<!doctype html><html><body style=\"margin:0;background:#0e0f12;color:#e8e8ea;"
    "font:15px sans-serif\"><p style=\"padding:300px 400px\">Brimwater minimal window</p></body></html>";

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Bench Minimal Window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0e0f12; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, NULL));
  GdkRGBA background = {0x0e / 255.0, 0x0f / 255.0, 0x12 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_window_present(GTK_WINDOW(window));
}

/* The program's renderer choice: cairo when there is no GPU render node. */
static gboolean has_render_node(void) {
  GDir* dir = g_dir_open("/dev/dri", 0, NULL);
  if (!dir) return FALSE;
  gboolean found = FALSE;
  const char* name;
  while (!found && (name = g_dir_read_name(dir))) found = g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

int main(int argc, char** argv) {
  if (!has_render_node()) g_setenv("GSK_RENDERER", "cairo", FALSE);
  GtkApplication* app = gtk_application_new("dev.brimwater.BenchMinimalWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
