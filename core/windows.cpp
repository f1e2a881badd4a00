// The windows of the program: each a GTK window holding one web view that
// shows the embedded page, and nothing but the embedded page.
#include <string_view>

#include "core/bridge.hpp"
#include "core/csp.hpp"
#include "core/facilities.hpp"
#include "core/menu.hpp"
#include "core/shell.hpp"

namespace bw {

namespace {

constexpr std::string_view kCloseRequested = "window-close-requested";

// The closing slash ends the origin, so an address that only begins with the same text, with more
// characters in its host name, fails the prefix test in own_uri.
std::string origin_prefix() { return std::string(kPageOrigin) + "/"; }

bool own_uri(const char* uri) { return uri && std::string_view(uri).starts_with(origin_prefix()); }

// Only our own pages, never a new window, never a dropped file or a link away.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // TRUE tells WebKit that the decision has been made here, so each branch that returns it must
  // first call use or ignore. FALSE leaves the other types, such as responses, to WebKit's default
  // handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (own_uri(uri)) webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Null means no view is supplied for the request, so a script's window.open gets no window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Between start and finish the page counts as not loaded, so a close request in that time goes
// through without asking it.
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

// The close button, the window manager's close keys and the menu's Close all
// arrive here; a page that guards its close gets asked first.
gboolean on_close_request(GtkWindow* window, gpointer data) {
  // The handler carries a label rather than a PageWindow pointer, because on_destroy may already
  // have freed the page; a failed lookup then simply lets the close proceed.
  auto* label = static_cast<std::string*>(data);
  PageWindow* page = find_window(*label);
  if (!page || page->window != window) return FALSE;
  auto it = page->listeners.find(std::string(kCloseRequested));
  // Asking needs a loaded page with a listener to answer; otherwise FALSE lets GTK close the
  // window at once. TRUE below keeps it open, and closing is then up to whatever handles the
  // event.
  if (it == page->listeners.end() || it->second.empty() || !page->loaded) return FALSE;
  emit_event(std::string(kCloseRequested), nullptr, page->label);
  return TRUE;
}

// Erasing the entry frees the PageWindow, so pointers obtained from find_window or window_of_view
// are invalid from here on.
void on_destroy(GtkWidget*, gpointer data) {
  auto* label = static_cast<std::string*>(data);
  shell().windows.erase(*label);
}

void apply_background(GtkWindow* window, WebKitWebView* view, std::uint32_t rgba) {
  // The colour is packed as red, green, blue, alpha from the high byte down: 0x336699ff gives 0.2,
  // 0.4, 0.6 and 1.0, and the shift by 8 further down drops alpha to leave #336699.
  GdkRGBA color{((rgba >> 24) & 0xff) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f,
                (rgba & 0xff) / 255.0f};
  webkit_web_view_set_background_color(view, &color);
  static GtkCssProvider* provider = nullptr;
  if (!provider) {
    provider = gtk_css_provider_new();
    char css[224];
    g_snprintf(css, sizeof css,
               "window.bw-background { background-color: #%06x; } "
               "window.bw-background menubar { background-color: @theme_bg_color; color: @theme_fg_color; }",
               rgba >> 8);
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_widget_add_css_class(GTK_WIDGET(window), "bw-background");
}

// One settings object serves all the views made here, so changing it later changes every open
// window.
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

}  // namespace

// A GPU shows up as a DRM render node. Without one, Mesa composites in
// software (llvmpipe): measured under Xvfb, that costs the web process about
// 100 MB more (PSS, 213 MB against 115 MB) and more CPU per frame than
// WebKit's own non-composited drawing, for the same pixels.
bool has_render_node() {
  // A missing or unreadable folder counts as having no GPU, which makes page_settings turn
  // acceleration off.
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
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

// Before the first load the view has no address; own_uri turns that null into false.
bool is_own_origin(WebKitWebView* view) { return own_uri(webkit_web_view_get_uri(view)); }

PageWindow* create_page_window(const WindowConfig& config) {
  auto page = std::make_unique<PageWindow>();
  page->label = config.label;

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The manager can only be given to a view at construction, so the bridge is set up on it first
  // and is in place before any page loads.
  install_bridge(manager, config.label);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "settings",
                                            page_settings(), nullptr));
  // The view holds its own reference to the manager, so the one from its creation is dropped.
  g_object_unref(manager);
  page->view = view;

  GtkWidget* window = gtk_application_window_new(shell().app);
  page->window = GTK_WINDOW(window);
  gtk_window_set_title(page->window, config.title.c_str());
  gtk_window_set_default_size(page->window, config.width, config.height);
  // The minimum is set on the view, not the window, so the menu bar's height comes on top of it.
  gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  if (config.has_background) apply_background(page->window, view, config.background_rgba);
  gtk_window_set_child(page->window, GTK_WIDGET(view));

  // Each connection needs its own copy of the label, since free_label deletes it when that
  // connection's closure goes; a shared string would be deleted twice.
  auto label_data = [&] { return new std::string(config.label); };
  auto free_label = [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); };
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), label_data(), free_label,
                        GConnectFlags(0));
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), label_data(), free_label, GConnectFlags(0));

  PageWindow* result = page.get();
  // The page must be in the map before loading starts, because on_load_changed finds it there by
  // its view. The raw pointer is taken first, as the move empties page.
  shell().windows[config.label] = std::move(page);
  install_window_actions(*result);
  std::string uri = origin_prefix() + config.page;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_window_present(result->window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return result;
}

void emit_event(const std::string& event, const Json& payload, const std::string& target,
                const std::string& except) {
  // For an event "a" with a null payload the script ends in __deliver("a",null). The leading test
  // makes it do nothing in a document without the bridge object, and invalid UTF-8 in the payload
  // is replaced instead of throwing.
  std::string script = "window.__BRIMWATER__&&window.__BRIMWATER__.__deliver(" + Json(event).dump() + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  for (auto& [label, page] : shell().windows) {
    // An empty target means every window, and an empty except leaves none out; labels are compared
    // exactly.
    if (!target.empty() && label != target) continue;
    if (!except.empty() && label == except) continue;
    auto it = page->listeners.find(event);
    if (it == page->listeners.end() || it->second.empty()) continue;
    // Length -1 means the script ends at its NUL, which is sound because JSON escapes NUL
    // characters inside strings. With no callback, script errors go unreported here.
    webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

}  // namespace bw
