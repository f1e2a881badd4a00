// Routing of granted facility operations, and the application and event
// facilities.
#include "core/facilities.hpp"

#include <fmt/format.h>

namespace bw {

void answer_ok(const Responder& respond, const Json& value) {
  // Invalid UTF-8 is replaced instead of throwing, so a bad byte in a value does not turn the
  // answer into an error, as it does in encode_reply.
  respond(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void answer_error(const Responder& respond, const std::string& text) {
  respond(false, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string arg_text(const Json& args, const char* key, const std::string& fallback) {
  // A value of the wrong type gets the fallback, just like a missing one. The contains test must
  // come first, since indexing a const object with an absent key is undefined.
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

bool arg_bool(const Json& args, const char* key, bool fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_boolean()) return args[key].get<bool>();
  return fallback;
}

void call_facility(PageWindow& caller, std::string_view operation, const Json& args, const Responder& respond) {
  auto dot = operation.find('.');
  std::string_view facility = operation.substr(0, dot);
  // Without a dot, find gives npos and npos + 1 wraps to 0, so "reload" becomes both facility and
  // operation and ends in the last error below.
  std::string_view op = operation.substr(dot + 1);
  // From here on the arguments are an object, which lets the facilities call contains on them
  // without testing again.
  if (!args.is_object()) return answer_error(respond, fmt::format("Operation {} expects an object of arguments.", operation));
  if (facility == "app") return facility_app(caller, op, args, respond);
  // The window facility gets the full name, because it must tell "webview.size" from
  // "window.size".
  if (facility == "window" || facility == "webview") return facility_window(caller, operation, args, respond);
  if (facility == "event") return facility_event(caller, op, args, respond);
  if (facility == "store") return facility_store(caller, op, args, respond);
  if (facility == "dialog") return facility_dialog(caller, op, args, respond);
  answer_error(respond, fmt::format("Operation {} is not offered by this shell.", operation));
}

void facility_app(PageWindow&, std::string_view op, const Json&, const Responder& respond) {
  const AppContext& context = shell().context;
  if (op == "name") return answer_ok(respond, context.name);
  if (op == "version") return answer_ok(respond, context.version);
  if (op == "identifier") return answer_ok(respond, context.identifier);
  if (op == "shell_version")
    return answer_ok(respond, fmt::format("GTK {}.{}.{}, WebKitGTK {}.{}.{}", gtk_get_major_version(),
                                          gtk_get_minor_version(), gtk_get_micro_version(),
                                          webkit_get_major_version(), webkit_get_minor_version(),
                                          webkit_get_micro_version()));
  answer_error(respond, fmt::format("Operation app.{} is not offered by this shell.", op));
}

void facility_event(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond) {
  // The name is required before the operation is looked at, so an unknown operation without one is
  // answered with this error.
  std::string event = arg_text(args, "event");
  if (event.empty()) return answer_error(respond, fmt::format("Operation event.{} needs an \"event\" name.", op));
  if (op == "listen") {
    // One counter serves all windows and events, so an id is not handed out twice during a run.
    std::uint64_t id = shell().next_listener++;
    caller.listeners[event].insert(id);
    return answer_ok(respond, id);
  }
  if (op == "unlisten") {
    // A missing, negative or already removed id changes nothing and is still answered as success,
    // so a page may call unlisten twice.
    if (args.contains("id") && args["id"].is_number_unsigned()) {
      auto it = caller.listeners.find(event);
      if (it != caller.listeners.end()) it->second.erase(args["id"].get<std::uint64_t>());
    }
    return answer_ok(respond, nullptr);
  }
  // A missing payload is delivered as null.
  Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
  if (op == "emit") {
    emit_event(event, payload);
    return answer_ok(respond, nullptr);
  }
  if (op == "emit_to") {
    std::string target = arg_text(args, "target");
    // A missing target is an error and does not fall back to a plain emit.
    if (target.empty()) return answer_error(respond, "Operation event.emit_to needs a \"target\" window label.");
    emit_event(event, payload, target);
    return answer_ok(respond, nullptr);
  }
  answer_error(respond, fmt::format("Operation event.{} is not offered by this shell.", op));
}

}  // namespace bw
