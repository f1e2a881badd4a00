/*
 * Answers the web view's requests for page files from data embedded in the program. Registration
 * ties the scheme to one handler, which checks the address, looks the file up, decompresses it and
 * hands WebKit a response with its headers. The scheme must be registered before a view loads the
 * page; the application's startup handler does so ahead of the first window.
 */
#include "core/shell/scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "core/shell/rules/csp.hpp"
#include "core/shell/rules/page_files.hpp"
#include "core/shell/shell.hpp"

namespace bw {

namespace {

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Every path finishes the request exactly once; a request left unfinished would keep the page
// waiting.
void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  const AppContext& context = shell().context;
  const char* host_uri = webkit_uri_scheme_request_get_uri(request);
  // The slash is part of the test: without it, a longer host name that begins like the origin
  // would pass too.
  if (!host_uri || !std::string_view(host_uri).starts_with(std::string(kPageOrigin) + "/")) {
    fail_request(request, "Unknown page address.");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedFile* file = lookup_page_file(context.page->files, path ? path : "");
  if (!file) {
    fail_request(request, "The page has no such file.");
    return;
  }
  auto bytes = decompress(*file);
  if (!bytes) {
    fail_request(request, "An embedded page file is damaged.");
    return;
  }
  std::string_view type = content_type_for(file->path);
  // The bytes live in a heap string that GBytes wraps without copying. Its free function deletes
  // the string with the last reference, which may be after this handler returns.
  auto* owned = new std::string(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // The header set replaces the content type given above; carry it here too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  // The policy depends on the file and goes out with HTML documents only.
  if (type == "text/html")
    soup_message_headers_append(headers, "Content-Security-Policy", context.policy_for(file->path).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop our own references; the response holds the stream and the stream holds the bytes
  // for as long as WebKit reads.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace

void register_page_scheme() {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), on_page_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
}

}  // namespace bw
