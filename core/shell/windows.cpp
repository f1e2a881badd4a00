// The windows of the program: each a GTK window holding one web view that
// shows the embedded page, and nothing but the embedded page.
#include <set>
#include <string_view>
#include <vector>

#include "core/shell/bridge.hpp"
#include "core/shell/facilities.hpp"
#include "core/shell/menu.hpp"
#include "core/shell/rules/csp.hpp"
#include "core/shell/shell.hpp"

namespace bw {

namespace {

constexpr std::string_view kCloseRequested = "window-close-requested";

std::string origin_prefix() { return std::string(kPageOrigin) + "/"; }

bool own_uri(const char* uri) { return uri && std::string_view(uri).starts_with(origin_prefix()); }

// Only our own pages, never a new window, never a dropped file or a link away.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (own_uri(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  PageWindow* page = window_of_view(view);
  if (!page) return;
  if (event == WEBKIT_LOAD_STARTED) {
    page->loaded = false;
    page->listeners.clear();  // a new document has no listeners yet
  } else if (event == WEBKIT_LOAD_FINISHED) {
    page->loaded = true;
  }
}

// A page that neither answers its close request nor asks a question within
// this time is taken as gone (hung), and the window closes.
constexpr guint kGiveUpMs = 3000;
// After the close question is answered, a page that agreed calls
// window.destroy at once; no call in this time is a No.
constexpr guint kAnswerMs = 1000;

struct Quit {
  bool active = false;
  std::set<std::string> awaiting;  // guarded windows not yet agreed
};

Quit& quit_state() {
  static Quit* instance = new Quit();
  return *instance;
}

bool guarded(const PageWindow& page) {
  auto it = page.listeners.find(std::string(kCloseRequested));
  return page.loaded && it != page.listeners.end() && !it->second.empty();
}

void stop_close_timer(PageWindow& page) {
  if (page.close_timer) g_source_remove(page.close_timer);
  page.close_timer = 0;
}

void close_refused(PageWindow& page);

void start_close_timer(PageWindow& page, guint ms, bool after_question) {
  stop_close_timer(page);
  struct Timer {
    std::string label;
    bool after_question;
  };
  page.close_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        PageWindow* page = find_window(timer->label);
        if (!page) return G_SOURCE_REMOVE;
        page->close_timer = 0;
        if (!page->close_pending || page->question_open) return G_SOURCE_REMOVE;
        if (timer->after_question)
          close_refused(*page);
        else
          close_agreed(*page);
        return G_SOURCE_REMOVE;
      },
      new Timer{page.label, after_question}, [](gpointer data) { delete static_cast<Timer*>(data); });
}

void ask_to_close(PageWindow& page) {
  page.close_pending = true;
  emit_event(std::string(kCloseRequested), nullptr, page.label);
  if (!page.question_open) start_close_timer(page, kGiveUpMs, false);
}

void finish_quit() {
  quit_state() = Quit{};
  std::vector<GtkWindow*> windows;
  for (auto& [label, page] : shell().windows) windows.push_back(page->window);
  for (GtkWindow* window : windows) gtk_window_destroy(window);
  g_application_quit(G_APPLICATION(shell().app));
}

void close_refused(PageWindow& page) {
  page.close_pending = false;
  stop_close_timer(page);
  Quit& quit = quit_state();
  if (!quit.active) return;
  // All or nothing: one No keeps every window. Windows still asking their
  // question close on their own answer, as after their close button.
  quit = Quit{};
}

// The close button, the window manager's close keys and the menu's Close all
// arrive here; a page that guards its close gets asked first.
gboolean on_close_request(GtkWindow* window, gpointer data) {
  auto* label = static_cast<std::string*>(data);
  PageWindow* page = find_window(*label);
  if (!page || page->window != window) return FALSE;
  if (!guarded(*page)) return FALSE;
  // Asked again unless its question is showing: a No just given may still be
  // waiting for its time to pass.
  if (!page->question_open) ask_to_close(*page);
  return TRUE;
}

// A crashed or killed web process: its listeners are gone with it, so the
// close guard must not wait for it; the page is loaded again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  PageWindow* page = window_of_view(view);
  if (!page) return;
  page->listeners.clear();
  page->loaded = false;
  if (page->close_pending) {
    close_agreed(*page);
    return;  // the window is closing or the program is quitting
  }
  webkit_web_view_reload(view);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* label = static_cast<std::string*>(data);
  if (PageWindow* page = find_window(*label)) stop_close_timer(*page);
  shell().windows.erase(*label);
  Quit& quit = quit_state();
  if (quit.active && quit.awaiting.erase(*label) && quit.awaiting.empty()) finish_quit();
}

// The menu bar takes the window's colours, so a dark page has no light bar
// above it: the background colour, and a text colour that reads on it.
void apply_background(GtkWindow* window, WebKitWebView* view, std::uint32_t rgba) {
  GdkRGBA color{((rgba >> 24) & 0xff) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f,
                (rgba & 0xff) / 255.0f};
  webkit_web_view_set_background_color(view, &color);
  static GtkCssProvider* provider = nullptr;
  if (!provider) {
    provider = gtk_css_provider_new();
    double luminance = 0.2126 * color.red + 0.7152 * color.green + 0.0722 * color.blue;
    const char* text = luminance < 0.5 ? "#e6e8ec" : "#1d1f24";
    const char* hover = luminance < 0.5 ? "rgba(255,255,255,0.10)" : "rgba(0,0,0,0.08)";
    g_autofree char* css = g_strdup_printf(
        "window.bw-background { background-color: #%06x; } "
        "window.bw-background > menubar, window.bw-background popover.menu contents "
        "{ background-color: #%06x; color: %s; } "
        "window.bw-background > menubar > item:hover, window.bw-background > menubar > item:selected "
        "{ background-color: %s; color: %s; box-shadow: none; }",
        rgba >> 8, rgba >> 8, text, hover, text);
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_widget_add_css_class(GTK_WIDGET(window), "bw-background");
}

WebKitSettings* page_settings() {
  static WebKitSettings* settings = nullptr;
  if (!settings) {
    settings = webkit_settings_new();
    // With a GPU, hardware acceleration stays at WebKit's default: long lists
    // scroll more smoothly composited.
    if (!has_render_node())
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  }
  return settings;
}

// A tooltip names what was under the pointer when it showed, but WebKit reads
// the title again only when the pointer moves: after a click, a key or a
// scroll, which may change or remove what it named or bring another element
// under the pointer (a menu, opened by that click), GTK would show the old
// text again. WebKit's answer for a move comes back late, too: a right-click
// made right after the pointer reached a row gets the row's title after the
// click, when its menu is already open over the row. So after such an input
// no tooltip shows until the pointer moves again; WebKit has named what is
// under it by then.
struct TooltipHold {
  bool held = false;
  double x = -1, y = -1;  // the pointer's last place in the view
};

gboolean hold_tooltip_on_input(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
  auto* hold = static_cast<TooltipHold*>(data);
  switch (gdk_event_get_event_type(event)) {
    case GDK_MOTION_NOTIFY: {
      double x = 0, y = 0;
      gdk_event_get_position(event, &x, &y);
      if (x != hold->x || y != hold->y) hold->held = false;
      hold->x = x;
      hold->y = y;
      break;
    }
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN: {
      hold->held = true;
      double x = 0, y = 0;
      if (gdk_event_get_position(event, &x, &y)) {
        hold->x = x;
        hold->y = y;
      }
      // Asked again now, the shown one is refused and goes.
      gtk_widget_trigger_tooltip_query(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
      break;
    }
    default:
      break;
  }
  return FALSE;  // the page gets every event as before
}

// Runs before WebKit's own answer; while held, it keeps WebKit from answering.
gboolean refuse_held_tooltip(GtkWidget* view, int, int, gboolean, GtkTooltip*, gpointer data) {
  if (!static_cast<TooltipHold*>(data)->held) return FALSE;
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

void hold_tooltips_on_input(WebKitWebView* view) {
  auto* hold = new TooltipHold();
  g_object_set_data_full(G_OBJECT(view), "bw-tooltip-hold", hold,
                         [](gpointer p) { delete static_cast<TooltipHold*>(p); });
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  g_signal_connect(input, "event", G_CALLBACK(hold_tooltip_on_input), hold);
  gtk_widget_add_controller(GTK_WIDGET(view), input);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(refuse_held_tooltip), hold);
}

}  // namespace

// A GPU shows up as a DRM render node. Without one, Mesa composites in
// software (llvmpipe): measured under Xvfb, that costs the web process about
// 100 MB more (PSS, 213 MB against 115 MB) and more CPU per frame than
// WebKit's own non-composited drawing, for the same pixels.
bool has_render_node() {
  g_autoptr(GDir) dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) return true;
  return false;
}

Shell& shell() {
  static Shell* instance = new Shell();  // lives until the process exits
  return *instance;
}

PageWindow* find_window(const std::string& label) {
  auto it = shell().windows.find(label);
  return it == shell().windows.end() ? nullptr : it->second.get();
}

PageWindow* window_of_view(WebKitWebView* view) {
  for (auto& [label, page] : shell().windows)
    if (page->view == view) return page.get();
  return nullptr;
}

bool is_own_origin(WebKitWebView* view) { return own_uri(webkit_web_view_get_uri(view)); }

PageWindow* create_page_window(const WindowConfig& config) {
  auto page = std::make_unique<PageWindow>();
  page->label = config.label;

  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  install_bridge(manager, config.label);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "settings", page_settings(), nullptr));
  page->view = view;
  hold_tooltips_on_input(view);

  GtkWidget* window = gtk_application_window_new(shell().app);
  page->window = GTK_WINDOW(window);
  gtk_window_set_title(page->window, config.title.c_str());
  gtk_window_set_default_size(page->window, config.width, config.height);
  gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  if (config.has_background) apply_background(page->window, view, config.background_rgba);
  gtk_window_set_child(page->window, GTK_WIDGET(view));

  auto label_data = [&] { return new std::string(config.label); };
  auto free_label = [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); };
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), label_data(), free_label,
                        GConnectFlags(0));
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), label_data(), free_label, GConnectFlags(0));

  PageWindow* result = page.get();
  shell().windows[config.label] = std::move(page);
  install_window_actions(*result);
  std::string uri = origin_prefix() + config.page;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_window_present(result->window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return result;
}

void close_agreed(PageWindow& page) {
  page.close_pending = false;
  stop_close_timer(page);
  Quit& quit = quit_state();
  if (quit.active) {
    if (quit.awaiting.erase(page.label) && quit.awaiting.empty()) finish_quit();
    return;  // the window stays until every window agreed
  }
  gtk_window_destroy(page.window);
}

void question_shown(GtkWindow* parent) {
  for (auto& [label, page] : shell().windows)
    if (page->window == parent) {
      page->question_open = true;
      stop_close_timer(*page);
    }
}

void question_answered(GtkWindow* parent) {
  for (auto& [label, page] : shell().windows)
    if (page->window == parent) {
      page->question_open = false;
      if (page->close_pending) start_close_timer(*page, kAnswerMs, true);
    }
}

void quit_program() {
  Quit& quit = quit_state();
  if (quit.active) return;
  quit.active = true;
  std::vector<PageWindow*> asked;
  for (auto& [label, page] : shell().windows)
    if (guarded(*page)) {
      quit.awaiting.insert(label);
      asked.push_back(page.get());
    }
  if (quit.awaiting.empty()) return finish_quit();
  for (PageWindow* page : asked) ask_to_close(*page);
}

void emit_event(const std::string& event, const Json& payload, const std::string& target, const std::string& except) {
  std::string script = "window.__BRIMWATER__&&window.__BRIMWATER__.__deliver(" + Json(event).dump() + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  for (auto& [label, page] : shell().windows) {
    if (!target.empty() && label != target) continue;
    if (!except.empty() && label == except) continue;
    auto it = page->listeners.find(event);
    if (it == page->listeners.end() || it->second.empty()) continue;
    webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace bw
