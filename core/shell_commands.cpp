/*
 * Supplies the desktop actions a command layer can call, handed out as one bundle of functions:
 * raising or creating a repository's window, showing an item in the file manager, and opening a
 * path or web address with its default application. Each returns nullopt when there is nothing to
 * report and a text for the user otherwise. Launches are asynchronous and have no callback, so a
 * launch that fails later goes unreported. GLib objects are released by hand, so every early
 * return must first drop what is held.
 */
#include "core/shell_commands.hpp"

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/shell.hpp"

namespace bw {

namespace {

// The label identifies the window: a repeated request raises the open one, where creating another
// would replace its entry in the shell's window map.
std::optional<std::string> open_repo_window(const std::string& repo_id, const std::string& display_name) {
  WindowConfig config = repo_window_config(repo_id, display_name);
  if (PageWindow* open = find_window(config.label)) {
    gtk_window_present(open->window);
    return std::nullopt;
  }
  if (!create_page_window(config)) return std::string("The window could not be created.");
  return std::nullopt;
}

std::string file_uri(GFile* file) {
  char* uri = g_file_get_uri(file);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

void launch_default_for_uri(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

// Asks the desktop's file manager to show the item selected; without one,
// opens the folder that holds it.
std::optional<std::string> reveal_path(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  std::string uri = file_uri(file);
  GFile* parent = g_file_get_parent(file);
  // A root has no parent, so its own URI serves as the fallback. For /home/a/x.txt the fallback is
  // the URI of /home/a.
  std::string parent_uri = parent ? file_uri(parent) : uri;
  if (parent) g_object_unref(parent);
  g_object_unref(file);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    launch_default_for_uri(parent_uri);
    return std::nullopt;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // The call takes over the builder's contents and returns at once. Its callback runs once, on a
  // reply, an error or the 5000 ms timeout, and must free the fallback text in each case.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* fallback = static_cast<std::string*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        else {
          g_clear_error(&error);
          launch_default_for_uri(*fallback);
        }
        delete fallback;
      },
      new std::string(parent_uri));
  g_object_unref(bus);
  return std::nullopt;
}

// Content types that would run something when "opened".
bool runs_something(const char* type) {
  for (const char* kind : {"application/x-desktop", "application/x-executable", "application/x-sharedlib",
                           "application/x-shellscript", "application/x-pie-executable", "application/vnd.appimage",
                           "application/x-ms-dos-executable", "application/x-msdownload", "application/x-perl",
                           "text/x-python", "application/x-python-code"})
    if (g_content_type_is_a(type, kind)) return true;
  return false;
}

std::optional<std::string> open_path(const std::string& path) {
  std::string lower = path.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  if (lower.starts_with("http://") || lower.starts_with("https://")) {
    launch_default_for_uri(path);
    return std::nullopt;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  std::string uri = file_uri(file);
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (!info) {
    // A path that names nothing goes to the desktop all the same.
    launch_default_for_uri(uri);
    return std::nullopt;
  }
  const char* type = g_file_info_get_content_type(info);
  bool is_dir = type && g_content_type_is_a(type, "inode/directory");
  bool program = type && runs_something(type);
  GAppInfo* handler = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
  // The type string belongs to info, so it is copied before info is released; the message below
  // still needs it.
  std::string type_text = type ? type : "unknown";
  g_object_unref(info);
  if (program && !is_dir) {
    if (handler) g_object_unref(handler);
    return fmt::format("{} is a program or launcher; Brimwater does not run programs.", path);
  }
  if (!handler) return fmt::format("No application is set to open {} ({}).", path, type_text);
  // The list borrows uri's buffer, so g_list_free, which frees only the nodes, is the right call
  // here.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  g_app_info_launch_uris_async(handler, uris, nullptr, nullptr, nullptr, nullptr);
  g_list_free(uris);
  g_object_unref(handler);
  return std::nullopt;
}

}  // namespace

// Filled by position: reveal_path and open_path share a signature, so swapping them would still
// compile.
ShellOperations shell_operations() { return {open_repo_window, reveal_path, open_path}; }

}  // namespace bw
