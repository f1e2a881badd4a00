// The shell's state on the main thread: the application, its windows with
// their web views, the dispatcher and the worker pool.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/commands/command.hpp"
#include "core/commands/dispatch.hpp"
#include "core/commands/tasks.hpp"
#include "core/shell/rules/access.hpp"
#include "core/shell/rules/config.hpp"

namespace bw {

struct PageWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;                                       // the page finished loading
  std::map<std::string, std::set<std::uint64_t>> listeners;  // event -> listener ids
  // The close guard: a close request sent to the page and not yet answered.
  bool close_pending = false;
  bool question_open = false;  // a message box of this window is showing
  guint close_timer = 0;
};

struct Shell {
  GtkApplication* app = nullptr;
  AppContext context;
  TaskPool pool;
  std::unique_ptr<Dispatcher> dispatcher;
  std::map<std::string, std::unique_ptr<PageWindow>> windows;
  std::uint64_t next_listener = 1;
  // Called once the configured windows and the menu exist (the test driver).
  std::function<void()> on_ready;
};

Shell& shell();

PageWindow* find_window(const std::string& label);
PageWindow* window_of_view(WebKitWebView* view);

// Creates a window with its web view and loads its page. Main thread only.
PageWindow* create_page_window(const WindowConfig& config);

// The page's answer to its close request: it may close (window.destroy).
void close_agreed(PageWindow& page);
// A message box of this window opened or was answered: the close guard waits
// for the user while it shows, and takes no close after it as a No.
void question_shown(GtkWindow* parent);
void question_answered(GtkWindow* parent);
// Quit: every guarded window is asked; only when all agree does any window
// close, and then the program ends. A window whose page is gone agrees.
void quit_program();

// Sends an event to the windows that listen to it: all of them, or the one
// labelled `target`, or all but `except`.
void emit_event(const std::string& event, const Json& payload, const std::string& target = {},
                const std::string& except = {});

// Asks every web process to give the free pages of its heap back (the shell's
// web-process extension, when it was found beside the program). Main thread.
void trim_web_processes();

// Runs a job on the main loop; callable from any thread.
void post_to_main(std::function<void()> job);

// Whether the web view shows a page of our own origin.
bool is_own_origin(WebKitWebView* view);

// Whether the machine has a GPU (a DRM render node).
bool has_render_node();

}  // namespace bw
