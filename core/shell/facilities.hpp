// The shell's page facilities: one table of operations (the access list),
// each row's handler taking one granted call of a page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/shell/rules/access.hpp"
#include "core/shell/shell.hpp"

namespace bw {

void answer_ok(const Responder& respond, const Json& value);
void answer_error(const Responder& respond, const std::string& text);

// Every operation the shell offers, with who may call it.
std::span<const FacilityRow> facility_table();

// Runs one operation of the table for a caller that access_refusal granted.
void call_facility(PageWindow& caller, const FacilityRow& row, const Json& args, const Responder& respond);

void event_listen(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void event_unlisten(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void store_open(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void store_get(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void store_set(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void dialog_message(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void dialog_open(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void window_destroy(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void window_start_dragging(PageWindow& caller, const CommandArgs& args, const Responder& respond);
void window_toggle_maximize(PageWindow& caller, const CommandArgs& args, const Responder& respond);

// Dialog facility's stand-in for the page's alert and confirm.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer);

// Writes every store with a change still waiting (at exit).
void flush_stores();

}  // namespace bw
