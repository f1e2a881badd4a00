// Loaded by WebKit into the web process (WebKitWebProcess), which runs no
// code of ours otherwise. When the shell tells it the window has gone quiet,
// it gives the free pages of the process's malloc heap back: glibc keeps the
// freed middle of its heaps (fonts, layout, cairo surfaces of a refresh) until
// asked, about 3 MB with a repository open.
#include <malloc.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstring>

#include "core/shell/web_extension.hpp"

namespace {

gboolean on_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), bw::kTrimMessage) != 0) return FALSE;
  malloc_trim(0);
  return TRUE;
}

}  // namespace

// WebKit finds the entry point by its name; no header of WebKit's declares it.
extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension);

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
