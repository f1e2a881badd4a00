#include "core/shell/start.hpp"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "core/shell/facilities.hpp"
#include "core/shell/menu.hpp"
#include "core/shell/rules/page_files.hpp"
#include "core/shell/scheme.hpp"
#include "core/shell/shell.hpp"
#include "core/shell/shell_commands.hpp"
#include "core/shell/web_extension.hpp"

// Made by glib-compile-resources from tools/window-icon.mjs.
extern "C" void bw_window_icon_register_resource(void);

namespace bw {

namespace {

constexpr std::size_t kStartStack = 8 * 1024 * 1024;

struct ContextBuild {
  const EmbeddedPage* page;
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context_thread(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    build->context = build_app_context(*build->page);
  } catch (const std::exception& error) {
    build->failure = error.what();
  } catch (...) {
    build->failure = "unknown failure";
  }
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits.
AppContext build_context_on_start_thread() {
  ContextBuild build{&embedded_page(), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartStack);
  pthread_t thread;
  int code = pthread_create(&thread, &attr, build_context_thread, &build);
  pthread_attr_destroy(&attr);
  if (code != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(code), code);
    std::exit(101);
  }
  pthread_setname_np(thread, "bw-app-context");
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::fprintf(stderr, "brimwater: the generated application context panicked during its creation: %s\n",
                 build.failure.c_str());
    std::exit(101);
  }
  return std::move(*build.context);
}

void on_activate(GtkApplication* app, gpointer data) {
  auto* options = static_cast<const StartOptions*>(data);
  static bool started = false;
  if (started) return;
  started = true;
  // The menu bar goes in before the first window: GTK gives a window its bar
  // when the window is created.
  setup_app_menu(app);
  for (const auto& config : shell().context.windows) {
    if (!create_page_window(config)) {
      std::fprintf(stderr, "brimwater: setting up the application failed: window %s\n", config.label.c_str());
      std::exit(1);
    }
  }
  if (options->on_ready) options->on_ready();
}

// The frame buffers kept in the heap (see start_app) are worth keeping while
// frames come (scrolling, typing, an animation); when fewer than four
// come in a second, as with a blinking caret or a window at rest, they go
// back to the system, as they did before. Once no frame comes at all, the web
// process, which drew those frames, gives its free pages back too.
int paints = 0;
guint trim_timer = 0;

gboolean trim_unless_busy(gpointer) {
  int count = std::exchange(paints, 0);
  if (count >= 4) return G_SOURCE_CONTINUE;
  malloc_trim(0);
  if (count > 0) return G_SOURCE_CONTINUE;
  trim_timer = 0;
  trim_web_processes();
  return G_SOURCE_REMOVE;
}

void on_after_paint(GdkFrameClock*, gpointer) {
  ++paints;
  if (!trim_timer) trim_timer = g_timeout_add(1000, trim_unless_busy, nullptr);
}

void trim_after_painting(GtkApplication* app) {
  g_signal_connect(app, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* window, gpointer) {
                     g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                                        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                                        g_signal_connect(gdk_surface_get_frame_clock(surface), "after-paint",
                                                         G_CALLBACK(on_after_paint), nullptr);
                                      }),
                                      nullptr);
                   }),
                   nullptr);
}

// WebKit loads the shell's web-process extension from the folder beside the
// program; a program without that folder runs the same, without the trim.
void use_web_extension() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  g_autofree char* bin = g_path_get_dirname(exe);
  g_autofree char* folder = g_build_filename(bin, kWebExtensionFolder, nullptr);
  if (g_file_test(folder, G_FILE_TEST_IS_DIR))
    webkit_web_context_set_web_process_extensions_directory(webkit_web_context_get_default(), folder);
}

}  // namespace

int start_app(const StartOptions& options) {
  Shell& state = shell();
  // Without a GPU, GTK's GL renderer would run on Mesa's software rasteriser;
  // cairo draws the same window for about 100 MB less (PSS, program and web
  // helpers, measured under Xvfb). A renderer the user chose is kept.
  if (!has_render_node()) g_setenv("GSK_RENDERER", "cairo", FALSE);
  // cairo copies the whole window through a few frame-sized buffers each
  // frame. Above glibc's mmap threshold each was a fresh mapping, faulted in
  // page by page and unmapped again: about two thirds of the shell's CPU for a
  // one-pixel change. Served from the heap and kept there, they are reused.
  const char* renderer = g_getenv("GSK_RENDERER");
  bool cairo = renderer && std::strcmp(renderer, "cairo") == 0;
  if (cairo) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  } else {
    // An answer of megabytes (the file tree of a large repository) is built,
    // copied and freed within moments. With malloc's sliding threshold such
    // blocks come to live in the heaps, whose pages a trim does not get back
    // (13 MB kept after the tree of 100,000 files); from 128 kB on they are
    // mapped on their own and unmapped when freed. Under cairo the trim after
    // painting gives them back instead.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  }
  // Each worker thread that allocates would otherwise get a malloc arena of
  // its own (glibc allows eight per core), each keeping its freed pages: about
  // 0.8 MB of the idle shell with a repository open. The workers mostly wait
  // on git; eight shared arenas answer a thousand calls in flight as fast.
  mallopt(M_ARENA_MAX, 8);
  // Two launches are two independent processes.
  state.app = gtk_application_new("dev.brimwater.Brimwater", G_APPLICATION_NON_UNIQUE);
  if (cairo) trim_after_painting(state.app);
  state.dispatcher = std::make_unique<Dispatcher>(state.pool, shell_operations());
  state.context = build_context_on_start_thread();
  g_signal_connect(state.app, "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                     use_web_extension();
                     register_page_scheme();
                     // The default window icon is compiled in as a resource.
                     bw_window_icon_register_resource();
                     gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                                      "/dev/brimwater/Brimwater/icons/hicolor");
                     gtk_window_set_default_icon_name("dev.brimwater.Brimwater");
                   }),
                   nullptr);
  g_signal_connect(state.app, "activate", G_CALLBACK(on_activate), const_cast<StartOptions*>(&options));

  int status = g_application_run(G_APPLICATION(state.app), 0, nullptr);
  flush_stores();  // a change still waiting for its autosave
  std::fflush(nullptr);
  // Tasks and child processes still running are neither waited for nor stopped.
  std::_Exit(status);
}

}  // namespace bw
