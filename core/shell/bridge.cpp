/*
 * Carries a page's calls to the core and the answers back, and runs work that other threads hand
 * to the main loop. The page's `invoke` posts one JSON text; on_message parses it and sends names
 * with a dot to the facilities, the rest to the dispatcher. Both answer through one Responder,
 * which ends in send_reply. Dispatcher answers that arrive off the main thread go through
 * post_to_main, whose queue run_main_jobs drains in an idle callback. Each drain also restarts the
 * timer that gives freed memory back.
 */
#include "core/shell/bridge.hpp"

#include <malloc.h>
#include <mutex>
#include <vector>

#include "core/shell/facilities.hpp"
#include "core/shell/rules/access.hpp"
#include "core/shell/web_extension.hpp"

namespace bw {

namespace {

// Must match `messageHandlers.brimwater` in the page script and the detail of the signal name in
// install_bridge, which both spell it out.
constexpr const char* kHandlerName = "brimwater";

// The page object. Installed before the page's scripts, in top frames of our
// origin only; listeners live here and the shell delivers events to them.
constexpr const char* kPageScript = R"JS(
(() => {
  if (location.protocol !== 'brimwater:' || location.host !== 'app') return;
  const handler = window.webkit.messageHandlers.brimwater;
  const listeners = new Map();
  const invoke = (name, args) =>
    handler.postMessage(JSON.stringify({ cmd: name, args: args === undefined ? {} : args }))
      .then((text) => { const reply = JSON.parse(text); return reply.ok ? reply.value : Promise.reject(reply.value); });
  const bridge = {
    label: __LABEL__,
    invoke,
    async listen(event, fn) {
      const id = await invoke('event.listen', { event });
      listeners.set(id, { event, fn });
      return async () => {
        if (!listeners.delete(id)) return;
        await invoke('event.unlisten', { event, id });
      };
    },
    __deliver(event, payload) {
      for (const entry of [...listeners.values()]) {
        if (entry.event !== event) continue;
        try { entry.fn(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.freeze(bridge);
  Object.defineProperty(window, '__BRIMWATER__', { value: bridge, enumerable: false });
})();
)JS";

// Holds one reference to the reply and one to its context until send_reply drops both. A null
// `reply` marks the call as answered, for every copy of the Responder.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// `json` must already be encoded, since it is spliced in as it is: true and `3` give
// {"ok":true,"value":3}. A failure is also sent as a normal return value; the page's `invoke`
// turns the flag into a rejection.
void send_reply(const std::shared_ptr<PendingReply>& pending, bool ok, const std::string& json) {
  if (!pending->reply) return;
  std::string envelope = std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":") + json + "}";
  JSCValue* value = jsc_value_new_string(pending->context, envelope.c_str());
  if (!value) value = jsc_value_new_null(pending->context);
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  pending->reply = nullptr;
}

// The default error handler of dump throws on invalid UTF-8; this one substitutes a replacement
// character, so an error text can always be sent.
std::string text_json(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* label = static_cast<std::string*>(data);
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  Responder respond = [pending](bool ok, const std::string& json) { send_reply(pending, ok, json); };

  PageWindow* caller = find_window(*label);
  if (!caller) {
    respond(false, text_json("The calling window is gone."));
    return TRUE;
  }
  bool own_origin = is_own_origin(caller->view);

  Json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // shape check below.
    message = Json::parse(text ? text : "", nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    respond(false, text_json("Malformed bridge message: expected one JSON text {\"cmd\": NAME, \"args\": {...}}."));
    return TRUE;
  }
  std::string name = message["cmd"].get<std::string>();
  Json args = message.contains("args") ? message["args"] : Json::object();

  if (name.find('.') != std::string::npos) {
    if (auto refused = access_refusal(facility_table(), name, caller->label, own_origin)) {
      respond(false, text_json(*refused));
      return TRUE;
    }
    // The dereference counts on access_refusal having refused any name the table lacks.
    call_facility(*caller, *find_facility(facility_table(), name), args, respond);
    return TRUE;
  }
  if (!own_origin) {
    respond(false, text_json("Commands are only available to pages of Brimwater."));
    return TRUE;
  }
  // Task answers arrive on a worker; the JavaScript value is made on the main thread.
  bool known = shell().dispatcher->dispatch_command(name, std::move(args), [respond](EncodedReply answer) {
    // An answer given on the thread that runs the main loop goes out at once; any other is moved
    // into a job.
    if (g_main_context_is_owner(g_main_context_default())) {
      respond(answer.ok, answer.json);
      return;
    }
    post_to_main([respond, answer = std::move(answer)] { respond(answer.ok, answer.json); });
  });
  if (!known) respond(false, text_json(command_not_found(name)));
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, const std::string& label) {
  std::string script = kPageScript;
  auto at = script.find("__LABEL__");
  // 9 is the length of "__LABEL__". The dump adds quotes and escapes, so the label becomes a
  // complete JavaScript string literal.
  script.replace(at, 9, Json(label).dump());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  // The handler outlives `label`, so it gets its own heap copy, deleted when the closure goes.
  g_signal_connect_data(
      manager, "script-message-with-reply-received::brimwater", G_CALLBACK(on_message), new std::string(label),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

namespace {

// Guards main_jobs and main_scheduled, which change together.
std::mutex main_mutex;
std::vector<std::function<void()>> main_jobs;
bool main_scheduled = false;

// Large answers (a tree of 100,000 files, a log of 1,000 commits) are built on
// the worker threads, whose malloc arenas keep the freed pages. Once the
// answers have stopped for a moment, those pages go back to the system, and
// so do the web process's, which has just parsed and laid them out.
guint trim_source = 0;

gboolean trim_heap(gpointer) {
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared lest run_main_jobs remove a
  // stale one.
  trim_source = 0;
  malloc_trim(0);
  trim_web_processes();
  return G_SOURCE_REMOVE;
}

gboolean run_main_jobs(gpointer) {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(main_mutex);
    // The jobs run outside the lock, so a job may itself call post_to_main; with the flag already
    // cleared, that schedules another drain.
    jobs.swap(main_jobs);
    main_scheduled = false;
  }
  for (auto& job : jobs) job();
  if (trim_source) g_source_remove(trim_source);
  // Drains at 0 and 1000 ms lead to a single trim, at about 2500 ms.
  trim_source = g_timeout_add(1500, trim_heap, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void trim_web_processes() {
  webkit_web_context_send_message_to_all_extensions(webkit_web_context_get_default(),
                                                    webkit_user_message_new(kTrimMessage, nullptr));
}

void post_to_main(std::function<void()> job) {
  bool schedule = false;
  {
    std::lock_guard lock(main_mutex);
    main_jobs.push_back(std::move(job));
    // Only the first post since the last drain adds an idle source: three quick posts can share
    // one run.
    if (!main_scheduled) main_scheduled = schedule = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_main_jobs, nullptr, nullptr);
}

}  // namespace bw
