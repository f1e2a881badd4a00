/* The floor of our stack for the footprint benchmark: one GTK 4 window with
 * one WebKitGTK 6.0 view showing a one-line page, with the same window size,
 * background and rendering settings as the program, and nothing else.
 *
 *   bench-minimal-window [--probe SCRIPT]
 *
 * With --probe, SCRIPT runs in the page once it has loaded; each string it
 * posts to window.webkit.messageHandlers.bench is printed as a line on
 * standard output, and the string "quit" ends the program (the frame-floor
 * benchmark, bench/page/frame.py). The page also has two handlers with a
 * reply: "echo" answers every message at once on the main thread with the
 * text {"ok":true,"value":null}, the floor of a bridge round trip; "gate"
 * prints "ready" and answers with the next line read from standard input,
 * so a driver can take turns with another program (bench/bridge_bench.py). */
#include <gtk/gtk.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static const char kPage[] =
    "<!doctype html><html><body style=\"margin:0;background:#0e0f12;color:#e8e8ea;"
    "font:15px sans-serif\"><p style=\"padding:300px 400px\">Brimwater minimal window</p></body></html>";

static gboolean has_render_node(void);

/* The program's web-process trim: its extension, loaded from the same folder
 * beside the executable, gives the web process's free heap pages back when
 * asked. The program asks once its answers stop and once painting stops. */
static void trim_web_processes(void) {
  webkit_web_context_send_message_to_all_extensions(webkit_web_context_get_default(),
                                                    webkit_user_message_new("trim-heap", NULL));
}

static void use_web_extension(void) {
  char* exe = g_file_read_link("/proc/self/exe", NULL);
  if (!exe) return;
  char* bin = g_path_get_dirname(exe);
  char* folder = g_build_filename(bin, "web-extensions", NULL);
  if (g_file_test(folder, G_FILE_TEST_IS_DIR))
    webkit_web_context_set_web_process_extensions_directory(webkit_web_context_get_default(), folder);
  g_free(folder);
  g_free(bin);
  g_free(exe);
}

/* As the program's trim 1.5 s after the last answer: here, after the load. */
static gboolean trim_after_load(gpointer data) {
  (void)data;
  malloc_trim(0);
  trim_web_processes();
  return G_SOURCE_REMOVE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(1500, trim_after_load, NULL);
}

/* The program's heap trim under cairo: when fewer than four frames are
 * painted in a second, the frame buffers kept in the heap go back. */
static int paints = 0;
static guint trim_timer = 0;

static gboolean trim_unless_busy(gpointer data) {
  (void)data;
  int count = paints;
  paints = 0;
  if (count >= 4) return G_SOURCE_CONTINUE;
  malloc_trim(0);
  if (count > 0) return G_SOURCE_CONTINUE;
  trim_timer = 0;
  trim_web_processes();
  return G_SOURCE_REMOVE;
}

static void on_after_paint(GdkFrameClock* clock, gpointer data) {
  (void)clock;
  (void)data;
  ++paints;
  if (!trim_timer) trim_timer = g_timeout_add(1000, trim_unless_busy, NULL);
}

static void on_realize(GtkWidget* widget, gpointer data) {
  (void)data;
  g_signal_connect(gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(widget))), "after-paint",
                   G_CALLBACK(on_after_paint), NULL);
}

static gboolean cairo_heap = FALSE;
static const char* probe_script = NULL;

static void on_probe_message(WebKitUserContentManager* manager, JSCValue* value, gpointer app) {
  (void)manager;
  char* text = jsc_value_to_string(value);
  if (strcmp(text, "quit") == 0)
    g_application_quit(G_APPLICATION(app));
  else
    printf("%s\n", text);
  fflush(stdout);
  g_free(text);
}

/* The program's bridge answers with a JSON text in the message's own context;
 * here without any work in between. */
static gboolean on_echo_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  (void)manager;
  (void)data;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

/* One question of the page at a time waits for the driver's next line. */
static WebKitScriptMessageReply* gate_reply = NULL;
static JSCContext* gate_context = NULL;
static GIOChannel* driver_input = NULL;

static gboolean on_driver_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  g_strchomp(line);
  if (gate_reply) {
    JSCValue* answer = jsc_value_new_string(gate_context, line);
    webkit_script_message_reply_return_value(gate_reply, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(gate_reply);
    g_object_unref(gate_context);
    gate_reply = NULL;
    gate_context = NULL;
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static gboolean on_gate_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  (void)manager;
  (void)data;
  if (gate_reply) return FALSE;
  gate_reply = webkit_script_message_reply_ref(reply);
  gate_context = g_object_ref(jsc_value_get_context(value));
  /* Standard input is read only once the page asks: the frame benchmark
   * leaves it alone. */
  if (!driver_input) {
    driver_input = g_io_channel_unix_new(0);
    g_io_add_watch(driver_input, G_IO_IN | G_IO_HUP, on_driver_line, NULL);
  }
  printf("ready\n");
  fflush(stdout);
  return TRUE;
}

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  use_web_extension();
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Bench Minimal Window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0e0f12; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  WebKitSettings* settings = webkit_settings_new();
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (probe_script) {
    g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_probe_message), app);
    webkit_user_content_manager_register_script_message_handler(manager, "bench", NULL);
    g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_echo_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", NULL);
    g_signal_connect(manager, "script-message-with-reply-received::gate", G_CALLBACK(on_gate_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "gate", NULL);
    WebKitUserScript* script = webkit_user_script_new(probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", manager, NULL));
  g_object_unref(manager);
  GdkRGBA background = {0x0e / 255.0, 0x0f / 255.0, 0x12 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  gtk_window_set_child(GTK_WINDOW(window), view);
  if (cairo_heap) g_signal_connect(window, "realize", G_CALLBACK(on_realize), NULL);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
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
  /* The program's heap setting under cairo: frame buffers stay in the heap. */
  const char* renderer = g_getenv("GSK_RENDERER");
  if (renderer && strcmp(renderer, "cairo") == 0) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    cairo_heap = TRUE;
  }
  if (argc >= 3 && strcmp(argv[1], "--probe") == 0) {
    probe_script = argv[2];
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  GtkApplication* app = gtk_application_new("dev.brimwater.BenchMinimalWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
