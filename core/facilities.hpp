// The shell's page facilities: each takes one granted operation of a page.
#pragma once

#include <string>
#include <string_view>

#include "core/shell.hpp"

namespace bw {

void answer_ok(const Responder& respond, const Json& value);
void answer_error(const Responder& respond, const std::string& text);

// Routes an operation that the access table granted.
void call_facility(PageWindow& caller, std::string_view operation, const Json& args, const Responder& respond);

void facility_app(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond);
void facility_window(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond);
void facility_event(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond);
void facility_store(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond);
void facility_dialog(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond);

// Dialog facility's stand-in for the page's alert and confirm.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer);

// Writes every store with a change still waiting (at exit).
void flush_stores();

// Argument helpers for facility operations.
std::string arg_text(const Json& args, const char* key, const std::string& fallback = {});
bool arg_bool(const Json& args, const char* key, bool fallback = false);

}  // namespace bw
