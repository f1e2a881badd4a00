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

#include "core/command.hpp"
#include "core/config.hpp"
#include "core/dispatch.hpp"
#include "core/tasks.hpp"

namespace bw {

struct PageWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;                               // the page finished loading
  std::map<std::string, std::set<std::uint64_t>> listeners;  // event -> listener ids
};

// Answers one page call on the main thread: success flag and the JSON text.
using Responder = std::function<void(bool ok, const std::string& json)>;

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

// Sends an event to the windows that listen to it: all of them, or the one
// labelled `target`, or all but `except`.
void emit_event(const std::string& event, const Json& payload, const std::string& target = {},
                const std::string& except = {});

// Runs a job on the main loop; callable from any thread.
void post_to_main(std::function<void()> job);

// Whether the web view shows a page of our own origin.
bool is_own_origin(WebKitWebView* view);

// Whether the machine has a GPU (a DRM render node).
bool has_render_node();

}  // namespace bw
