/*
 * Carries out the desktop side of three commands: showing a repository's window, revealing a path
 * in the file manager and opening a path or web address. The window command answers directly,
 * while the other two take a callback that receives nothing on success or an error text. That
 * callback moves from function to function, and onto the heap while a launch or a D-Bus call is
 * under way, so that it is called once at the end. Opening a local path first sorts it by content
 * type and execute permission, which decides between refusing it and picking a handler.
 */
#include "core/shell/shell_commands.hpp"

#include <fmt/format.h>

#include "core/shell/rules/config.hpp"
#include "core/shell/shell.hpp"

namespace bw {

namespace {

// An empty result means success. The window is looked up by the label in its config, so asking
// again for an open one raises it instead of making a second.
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
  g_autofree char* uri = g_file_get_uri(file);
  return uri ? uri : "";
}

// The system's error text: the launch answers the call when it has finished.
void launch_finished(GError* error, LaunchDone* done) {
  // Takes ownership of the heap copy made when the launch began, so it is freed after its one
  // call.
  std::unique_ptr<LaunchDone> held(done);
  if (error)
    (*held)(std::string(error->message));
  else
    (*held)(std::nullopt);
}

void launch_default_for_uri(const std::string& uri, LaunchDone done) {
  // The result arrives after this function has returned, so the callback travels on the heap as
  // user data.
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        g_app_info_launch_default_for_uri_finish(result, &error);
        launch_finished(error, static_cast<LaunchDone*>(data));
      },
      new LaunchDone(std::move(done)));
}

void launch_with(GAppInfo* handler, const std::string& uri, LaunchDone done) {
  // The list only borrows the characters of uri, which is why freeing the list nodes at the end is
  // enough.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  g_app_info_launch_uris_async(
      handler, uris, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
        launch_finished(error, static_cast<LaunchDone*>(data));
      },
      new LaunchDone(std::move(done)));
  g_list_free(uris);
}

// Asks the desktop's file manager to show the item selected; without one,
// opens the folder that holds it.
void reveal_path(const std::string& path, LaunchDone done) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  std::string uri = file_uri(file);
  g_autoptr(GFile) parent = g_file_get_parent(file);
  // The root has no parent, so its own address is used.
  std::string parent_uri = parent ? file_uri(parent) : uri;

  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return launch_default_for_uri(parent_uri, std::move(done));
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // Keeps what the second attempt needs until the D-Bus reply arrives.
  struct Fallback {
    std::string uri;
    LaunchDone done;
  };
  // The file manager has 5000 ms to answer; a timeout counts as a failure like any other.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Fallback> fallback(static_cast<Fallback*>(data));
        // The error itself is not asked for, since any failure leads to the same next step:
        // opening the parent folder, whose outcome then answers the call.
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) return fallback->done(std::nullopt);
        launch_default_for_uri(fallback->uri, std::move(fallback->done));
      },
      new Fallback{parent_uri, std::move(done)});
}

// Content types that run something when "opened" by their default handler.
bool runs_something(const char* type) {
  for (const char* kind :
       {"application/x-desktop", "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/vnd.appimage", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/x-java-archive", "application/x-java-jnlp-file", "application/x-ms-shortcut"})
    if (g_content_type_is_a(type, kind)) return true;
  return false;
}

// Text that an interpreter would run if its default handler were one.
bool script_text(const char* type) {
  // Only types descending from text/plain qualify. A type can descend from both text/plain and one
  // of the program kinds, and such a type counts as text here.
  if (!g_content_type_is_a(type, "text/plain")) return false;
  if (runs_something(type)) return true;
  for (const char* kind : {"application/x-shellscript", "application/javascript", "text/javascript", "text/x-python",
                           "text/x-python3", "application/x-perl", "application/x-ruby", "application/x-php",
                           "text/x-tcl", "application/x-powershell", "text/x-lua"})
    if (g_content_type_is_a(type, kind)) return true;
  return false;
}

std::string refused(const std::string& path) {
  return fmt::format("{} is a program or launcher; Brimwater does not run programs.", path);
}

// The order of the tests matters: web addresses first, then execute permission, launchers, scripts
// and other programs. A Python script without execute permission becomes text/plain and goes to
// the text handler; with that permission it is refused before its type is looked at.
void open_path(const std::string& path, LaunchDone done) {
  if (g_ascii_strncasecmp(path.c_str(), "http://", 7) == 0 || g_ascii_strncasecmp(path.c_str(), "https://", 8) == 0)
    return launch_default_for_uri(path, std::move(done));
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  std::string uri = file_uri(file);
  // Without the no-follow flag a symbolic link is followed, so the type and the permission are
  // those of its target.
  g_autoptr(GFileInfo) info = g_file_query_info(
      file,
      G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  // A path that names nothing goes to the desktop all the same.
  if (!info) return launch_default_for_uri(uri, std::move(done));
  const char* type = g_file_info_get_content_type(info);
  // Copied before type may turn into text/plain, so the message below names the file's real type.
  std::string type_text = type ? type : "unknown";
  bool is_dir = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
  // On a folder the execute bit means it may be entered, so folders skip these tests.
  if (!is_dir) {
    if (g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE)) return done(refused(path));
    // Tested ahead of script_text, which would take a launcher type descending from text/plain for
    // text.
    if (type && g_content_type_is_a(type, "application/x-desktop")) return done(refused(path));
    // Script-like text (a shell or Python script, JavaScript) is text: it goes
    // to the text handler, never to an interpreter that would run it.
    if (type && script_text(type))
      type = "text/plain";
    else if (type && runs_something(type))
      return done(refused(path));
  }
  g_autoptr(GAppInfo) handler = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
  // A text subtype without a handler of its own falls back to the plain text one.
  if (!handler && type && g_content_type_is_a(type, "text/plain"))
    handler = g_app_info_get_default_for_type("text/plain", FALSE);
  if (!handler) return done(fmt::format("No application is set to open {} ({}).", path, type_text));
  launch_with(handler, uri, std::move(done));
}

}  // namespace

// The last two functions have the same signature, so swapping them would still compile.
ShellOperations shell_operations() { return {open_repo_window, reveal_path, open_path}; }

}  // namespace bw
