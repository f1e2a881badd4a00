// The facility table, and the event facility.
#include "core/shell/facilities.hpp"

#include <array>

#include <fmt/format.h>

namespace bw {

namespace {

constexpr auto A = Callers::app_windows;

// Only what the page calls (src/lib/core/shell.ts and src/lib/core/bridge.ts).
constexpr std::array kFacilities{
    FacilityRow{"event.listen", event_listen, A},
    FacilityRow{"event.unlisten", event_unlisten, A},
    FacilityRow{"store.open", store_open, A},
    FacilityRow{"store.get", store_get, A},
    FacilityRow{"store.set", store_set, A},
    FacilityRow{"dialog.message", dialog_message, A},
    FacilityRow{"dialog.open", dialog_open, A},
    FacilityRow{"window.destroy", window_destroy, A},
    FacilityRow{"window.start_dragging", window_start_dragging, A},
    FacilityRow{"window.toggle_maximize", window_toggle_maximize, A},
};

}  // namespace

std::span<const FacilityRow> facility_table() { return kFacilities; }

void answer_ok(const Responder& respond, const Json& value) {
  respond(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void answer_error(const Responder& respond, const std::string& text) {
  respond(false, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void call_facility(PageWindow& caller, const FacilityRow& row, const Json& args, const Responder& respond) {
  if (!args.is_object())
    return answer_error(respond, fmt::format("Operation {} expects an object of arguments.", row.name));
  row.handler(caller, CommandArgs(row.name, args), respond);
}

void event_listen(PageWindow& caller, const CommandArgs& args, const Responder& respond) {
  auto event = args.text("event");
  if (!event) return answer_error(respond, event.error());
  std::uint64_t id = shell().next_listener++;
  caller.listeners[*event].insert(id);
  answer_ok(respond, id);
}

void event_unlisten(PageWindow& caller, const CommandArgs& args, const Responder& respond) {
  auto event = args.text("event");
  if (!event) return answer_error(respond, event.error());
  const Json* id = args.value("id");
  if (id && id->is_number_unsigned()) {
    auto it = caller.listeners.find(*event);
    if (it != caller.listeners.end()) it->second.erase(id->get<std::uint64_t>());
  }
  answer_ok(respond, nullptr);
}

}  // namespace bw
