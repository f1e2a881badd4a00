/*
 * Lets another process drive the running program through a Unix socket, with one JSON object per
 * line in each direction. start_control listens, on_incoming sets up a connection, and read_next
 * takes a line, passes it to handle and asks for the next one. handle runs the named op and
 * reports through an Answer callback, which write_line turns into a reply carrying the request's
 * id. Some ops finish later, so replies can come in a different order from the requests, and the
 * id is what pairs them. The callbacks run on the main loop, where GTK may be used.
 */
#include "tests/e2e/driver/control.hpp"

#include <gdk/x11/gdkx.h>
#include <gio/gunixsocketaddress.h>

#include <functional>
#include <memory>

#include "core/shell/menu.hpp"
#include "core/shell/shell.hpp"

namespace bw::e2e {

namespace {

using Answer = std::function<void(bool ok, Json value)>;

// Holds its GObjects as plain pointers, with no destructor to release them. connection and input
// each own a reference, which read_next drops when the stream ends; output belongs to the
// connection and has none of its own.
struct Connection {
  GSocketConnection* connection;
  GDataInputStream* input;
  GOutputStream* output;
};

void read_next(std::shared_ptr<Connection> conn);

void write_line(const std::shared_ptr<Connection>& conn, const Json& reply) {
  // An indent of -1 keeps the reply on one line, and JSON escapes line breaks inside strings, so
  // the final newline is the only one. Invalid UTF-8 is replaced instead of making dump throw.
  std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  g_output_stream_write_all(conn->output, line.data(), line.size(), nullptr, nullptr, nullptr);
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Runs the text as the body of a JavaScript function, so it needs a return statement to give a
// value: "return 1 + 1" answers 2, while "1 + 1" answers null.
void eval(PageWindow* page, const std::string& body, Answer answer) {
  // The C callback cannot capture, so the Answer travels on the heap as its user data. The
  // callback puts it in a unique_ptr at once, which frees it on every return path.
  auto* held = new Answer(std::move(answer));
  webkit_web_view_call_async_javascript_function(
      page->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) return (*answer)(false, error_text(error));
        Json json = nullptr;
        // undefined has no JSON form and is answered as null, as is a result that cannot be
        // converted or parsed.
        if (!jsc_value_is_undefined(value)) {
          char* text = jsc_value_to_json(value, 0);
          if (text) json = Json::parse(text, nullptr, false);
          g_free(text);
        }
        g_object_unref(value);
        (*answer)(true, json.is_discarded() ? Json(nullptr) : json);
      },
      held);
}

Json window_info(PageWindow& page) {
  Json info{{"label", page.label},
            {"title", gtk_window_get_title(page.window) ? gtk_window_get_title(page.window) : ""},
            {"width", gtk_widget_get_width(GTK_WIDGET(page.window))},
            {"height", gtk_widget_get_height(GTK_WIDGET(page.window))},
            {"view_width", gtk_widget_get_width(GTK_WIDGET(page.view))},
            {"view_height", gtk_widget_get_height(GTK_WIDGET(page.view))},
            {"focused", static_cast<bool>(gtk_window_is_active(page.window))},
            {"loaded", page.loaded},
            {"uri", webkit_web_view_get_uri(page.view) ? webkit_web_view_get_uri(page.view) : ""}};
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(page.window));
  // A window has an X11 id only when GDK runs on X11. Otherwise the key is left out, so a client
  // must allow for its absence.
  if (surface && GDK_IS_X11_SURFACE(surface))
    info["xid"] = static_cast<std::uint64_t>(gdk_x11_surface_get_xid(surface));
  return info;
}

void snapshot(PageWindow* page, const std::string& path, Answer answer) {
  // The path has to outlive this call, because the PNG is written only once the snapshot is ready.
  struct State {
    Answer answer;
    std::string path;
  };
  webkit_web_view_get_snapshot(
      page->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<State> state(static_cast<State*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!texture) return state->answer(false, error_text(error));
        bool saved = gdk_texture_save_to_png(texture, state->path.c_str());
        g_object_unref(texture);
        state->answer(saved, saved ? Json(state->path) : Json("could not write the PNG"));
      },
      new State{std::move(answer), path});
}

// Ops that need no page window come first; those below the find_window call act on the window
// named by "window", or "main" if none is given. Each path answers once, either here or from an
// asynchronous callback.
void handle(const Json& request, Answer answer) {
  std::string op = request.value("op", "");
  std::string label = request.value("window", "main");
  if (op == "windows") {
    Json list = Json::array();
    for (auto& [name, page] : shell().windows) list.push_back(window_info(*page));
    return answer(true, list);
  }
  if (op == "action") {
    std::string name = request.value("name", "");
    // Splits at the first dot: "win.close" gives the scope "win" and the action "close".
    auto dot = name.find('.');
    if (dot == std::string::npos) return answer(false, "action names look like app.NAME or win.NAME");
    std::string scope = name.substr(0, dot), action = name.substr(dot + 1);
    GActionGroup* group = nullptr;
    if (scope == "app")
      group = G_ACTION_GROUP(shell().app);
    else if (PageWindow* page = find_window(label))
      group = G_ACTION_GROUP(page->window);
    // Checked first because activating an unknown action reports nothing back. A window that was
    // not found leaves the group null and ends here too.
    if (!group || !g_action_group_has_action(group, action.c_str())) return answer(false, "no such action: " + name);
    g_action_group_activate_action(group, action.c_str(), nullptr);
    return answer(true, nullptr);
  }
  if (op == "dialogs") {
    // Shown top-level windows that are not page windows: the questions and message boxes.
    Json list = Json::array();
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
      auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
      bool is_page = false;
      // Compares against every page window, since GTK's list of top-level windows holds both
      // kinds.
      for (auto& [name, page] : shell().windows) is_page = is_page || page->window == window;
      // Windows that exist but are not on screen are skipped.
      if (!is_page && gtk_widget_get_mapped(GTK_WIDGET(window))) {
        const char* title = gtk_window_get_title(window);
        // Keys typed before the question holds the keyboard go to the page.
        Json entry{{"title", title ? title : ""}, {"active", static_cast<bool>(gtk_window_is_active(window))}};
        if (GTK_IS_MESSAGE_DIALOG(window)) {
          g_autofree char* text = nullptr;
          g_object_get(window, "text", &text, nullptr);
          entry["text"] = text ? text : "";
          // The button Enter presses.
          GtkWidget* focus = gtk_window_get_default_widget(window);
          if (focus && GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus)))
            entry["default"] = gtk_button_get_label(GTK_BUTTON(focus));
          // The button that holds the keyboard: Tab moves on from it.
          GtkWidget* held = gtk_window_get_focus(window);
          if (held && GTK_IS_BUTTON(held) && gtk_button_get_label(GTK_BUTTON(held)))
            entry["focus"] = gtk_button_get_label(GTK_BUTTON(held));
        }
        list.push_back(entry);
      }
      // The list model hands out a new reference with each item, so it is dropped here for page
      // windows and dialogs alike.
      g_object_unref(window);
    }
    return answer(true, list);
  }
  if (op == "clipboard") {
    // The text the program put on the display's clipboard.
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
          GError* error = nullptr;
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
          // A null text with an error is a failed read; a null text without one is an answer in
          // itself.
          if (!text && error) return (*answer)(false, error_text(error));
          if (!text) return (*answer)(true, nullptr);  // the clipboard holds no text
          Json value = text;
          g_free(text);
          (*answer)(true, value);
        },
        new Answer(std::move(answer)));
    return;
  }
  if (op == "menu") {
    // The application's menu bar: [[label, [entry labels, "-" between sections]], ...].
    GMenuModel* bar = gtk_application_get_menubar(shell().app);
    Json list = Json::array();
    auto label_of = [](GMenuModel* model, int i) {
      // The attribute is copied out as a new string, which g_autofree releases; an item without a
      // label gives an empty text.
      g_autofree char* label = nullptr;
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
      return std::string(label ? label : "");
    };
    for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
      g_autoptr(GMenuModel) sub = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
      Json entries = Json::array();
      for (int j = 0; sub && j < g_menu_model_get_n_items(sub); ++j) {
        g_autoptr(GMenuModel) section = g_menu_model_get_item_link(sub, j, G_MENU_LINK_SECTION);
        // The mark goes before every section but the first, so sections [Open] and [Quit] become
        // ["Open", "-", "Quit"].
        if (j > 0) entries.push_back("-");
        for (int k = 0; section && k < g_menu_model_get_n_items(section); ++k) entries.push_back(label_of(section, k));
      }
      list.push_back(Json::array({label_of(bar, i), entries}));
    }
    return answer(true, list);
  }
  if (op == "quit") {
    quit_all_windows();
    return answer(true, nullptr);
  }
  PageWindow* page = find_window(label);
  // Tested before the op name, so an unknown op sent to a missing window is reported as a missing
  // window.
  if (!page) return answer(false, "no window labelled " + label);
  if (op == "eval") return eval(page, request.value("js", ""), std::move(answer));
  if (op == "snapshot") return snapshot(page, request.value("path", ""), std::move(answer));
  if (op == "close") {
    // Only asks the window to close, as its close button would, and a close handler may refuse.
    // The reply therefore does not prove that the window is gone.
    gtk_window_close(page->window);
    return answer(true, nullptr);
  }
  if (op == "resize") {
    // The window's size as a user's drag would leave it; the window keeps its minimum.
    int width = request.value("width", 0);
    int height = request.value("height", 0);
    if (width <= 0 || height <= 0) return answer(false, "resize needs a positive width and height");
    // A maximized window keeps the size of the screen, so it has to leave that state for the new
    // size to show.
    gtk_window_unmaximize(page->window);
    gtk_window_set_default_size(page->window, width, height);
    return answer(true, nullptr);
  }
  if (op == "present") {
    gtk_window_present(page->window);
    return answer(true, nullptr);
  }
  answer(false, "unknown op: " + op);
}

void read_next(std::shared_ptr<Connection> conn) {
  g_data_input_stream_read_line_async(
      conn->input, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // Each pending read owns a heap copy of the shared_ptr, which keeps the Connection alive
        // while nothing else refers to it.
        std::unique_ptr<std::shared_ptr<Connection>> held(static_cast<std::shared_ptr<Connection>*>(data));
        auto conn = *held;
        gsize length = 0;
        char* line = g_data_input_stream_read_line_finish(conn->input, result, &length, nullptr);
        // A null line means the client closed the stream or the read failed. Returning without
        // another read_next ends the loop for this connection.
        if (!line) {
          g_object_unref(conn->input);
          g_object_unref(conn->connection);
          return;
        }
        // With exceptions off, broken JSON yields a discarded value, which is not an object and
        // gets the error reply below.
        Json request = Json::parse(line, nullptr, false);
        g_free(line);
        // The id is sent back as it came, whatever its JSON type, and is null when the request had
        // none.
        Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
        if (!request.is_object()) {
          write_line(conn, Json{{"id", id}, {"ok", false}, {"value", "not a JSON object"}});
        } else {
          handle(request, [conn, id](bool ok, Json value) {
            write_line(conn, Json{{"id", id}, {"ok", ok}, {"value", std::move(value)}});
          });
        }
        // Asks for the next line without waiting for the answer, so a slow eval does not hold up
        // later requests.
        read_next(conn);
      },
      new std::shared_ptr<Connection>(conn));
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  auto conn = std::make_shared<Connection>();
  // The service keeps the connection only for the length of this signal, so a reference is needed
  // for the reads that follow.
  conn->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
  conn->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  conn->output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  read_next(conn);
  return TRUE;
}

}  // namespace

void start_control(const std::string& socket_path) {
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  // Binding fails if a file already exists at the path, among other causes. The process then ends
  // with status 3 instead of running on with no way to control it.
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_printerr("brimwater-e2e: cannot listen on %s: %s\n", socket_path.c_str(), error->message);
    std::exit(3);
  }
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), nullptr);
  g_socket_service_start(service);
}

}  // namespace bw::e2e
