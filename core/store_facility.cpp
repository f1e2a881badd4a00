// The page's key-value store facility: one store per file for the whole
// process, written 200 ms after the last change and once more at exit.
#include <fmt/format.h>

#include "core/facilities.hpp"
#include "core/store.hpp"

namespace bw {

namespace {

// Timers, pool jobs and main-thread callbacks hold this object's raw address. The unique_ptr in
// by_path keeps that address stable as the map grows, and entries are not removed while the
// process runs.
struct OpenStore {
  std::uint64_t rid;
  std::unique_ptr<Store> store;
  int autosave_ms = 200;  // 0: off
  guint timer = 0;
  bool writing = false;
  bool again = false;  // another change arrived while writing
};

struct Stores {
  std::map<std::string, std::unique_ptr<OpenStore>> by_path;
  std::uint64_t next_rid = 1;
};

Stores& stores() {
  static Stores* instance = new Stores();
  return *instance;
}

OpenStore* by_rid(std::uint64_t rid) {
  for (auto& [path, open] : stores().by_path)
    if (open->rid == rid) return open.get();
  return nullptr;
}

void report_failure(OpenStore& open, const std::string& error) {
  emit_event("store-save-failed", Json{{"path", open.store->path()}, {"message", error}});
}

// Keeps at most one background write per store. The snapshot is taken before the job is submitted,
// so the pool thread works on its own text while the page goes on changing the data. Requests made
// during a write fold into one: three of them set again once and cause a single follow-up write
// with the latest data.
void write_in_background(OpenStore* open) {
  if (open->writing) {
    open->again = true;
    return;
  }
  open->writing = true;
  auto snapshot = open->store->snapshot();
  Store* store = open->store.get();
  shell().pool.submit([open, store, snapshot = std::move(snapshot)] {
    auto written = store->write(snapshot);
    post_to_main([open, generation = snapshot.generation, written] {
      open->writing = false;
      // Marks the snapshot's generation, not the current one: if generation 5 was written while a
      // change made it 6, the store stays dirty. A failed write also leaves it dirty, for the next
      // change or the flush at exit to write.
      if (written) open->store->mark_saved(generation);
      else report_failure(*open, written.error());
      if (open->again) {
        open->again = false;
        write_in_background(open);
      }
    });
  });
}

// Each change restarts the wait, so a burst gives one write: with a delay of 200, changes at 0,
// 150 and 300 ms are written at 500 ms. With autosave off, data reaches the disk through an
// explicit save or flush_stores.
void schedule_save(OpenStore* open) {
  if (open->autosave_ms <= 0) return;
  if (open->timer) g_source_remove(open->timer);
  open->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(open->autosave_ms),
      [](gpointer data) -> gboolean {
        auto* open = static_cast<OpenStore*>(data);
        // Cleared first, because the source ends with this call and a stale id would later be
        // passed to g_source_remove.
        open->timer = 0;
        write_in_background(open);
        return G_SOURCE_REMOVE;
      },
      open, nullptr);
}

// A write by one window reaches the others at once.
void changed(PageWindow& caller, OpenStore* open, const Json& key, const Json& value, bool exists) {
  schedule_save(open);
  emit_event("store-changed", Json{{"path", open->store->path()}, {"key", key}, {"value", value}, {"exists", exists}},
             {}, caller.label);
}

}  // namespace

// Writes on the calling thread, so the data is on disk on return. It tests dirty rather than the
// timer, which also covers stores with autosave off.
void flush_stores() {
  for (auto& [path, open] : stores().by_path) {
    if (open->timer) {
      g_source_remove(open->timer);
      open->timer = 0;
    }
    if (open->store->dirty()) {
      auto saved = open->store->save();
      if (!saved) fmt::print(stderr, "brimwater: {}\n", saved.error());
    }
  }
}

void facility_store(PageWindow& caller, std::string_view op, const Json& args, const Responder& respond) {
  if (op == "open" || op == "find") {
    auto path = resolve_store_path(arg_text(args, "path"), app_config_dir());
    if (!path) return answer_error(respond, path.error());
    auto it = stores().by_path.find(*path);
    // The resolved path decides identity: a second open gets the same rid, and its defaults and
    // autoSave are ignored.
    if (it != stores().by_path.end()) return answer_ok(respond, it->second->rid);
    if (op == "find") return answer_ok(respond, nullptr);
    auto open = std::make_unique<OpenStore>();
    open->rid = stores().next_rid++;
    Json defaults = args.contains("defaults") && args["defaults"].is_object() ? args["defaults"] : Json::object();
    open->store = std::make_unique<Store>(*path, std::move(defaults));
    if (args.contains("autoSave")) {
      const Json& autosave = args["autoSave"];
      if (autosave.is_boolean()) open->autosave_ms = autosave.get<bool>() ? 200 : 0;
      else if (autosave.is_number_unsigned()) open->autosave_ms = static_cast<int>(std::min<std::uint64_t>(autosave.get<std::uint64_t>(), 3600000));
    }
    std::uint64_t rid = open->rid;
    stores().by_path[*path] = std::move(open);
    return answer_ok(respond, rid);
  }

  if (!args.contains("rid") || !args["rid"].is_number_unsigned())
    return answer_error(respond, fmt::format("Operation store.{} needs the store id \"rid\".", op));
  OpenStore* open = by_rid(args["rid"].get<std::uint64_t>());
  if (!open) return answer_error(respond, "There is no open store with that id.");
  Store& store = *open->store;

  auto key_of = [&]() -> std::optional<std::string> {
    if (args.contains("key") && args["key"].is_string()) return args["key"].get<std::string>();
    return std::nullopt;
  };
  if (op == "get" || op == "set" || op == "has" || op == "delete") {
    auto key = key_of();
    if (!key) return answer_error(respond, fmt::format("Operation store.{} needs a \"key\" text.", op));
    if (op == "get") {
      auto value = store.get(*key);
      // The exists flag tells a stored null from a missing key.
      return answer_ok(respond, Json{{"exists", value.has_value()}, {"value", value ? *value : Json(nullptr)}});
    }
    if (op == "has") return answer_ok(respond, store.has(*key));
    if (op == "set") {
      Json value = args.contains("value") ? args["value"] : Json(nullptr);
      store.set(*key, value);
      changed(caller, open, *key, value, true);
      return answer_ok(respond, nullptr);
    }
    bool had = store.erase(*key);
    // Erasing a missing key schedules no write and sends no event.
    if (had) changed(caller, open, *key, nullptr, false);
    return answer_ok(respond, had);
  }
  if (op == "clear" || op == "reset") {
    if (op == "clear") store.clear();
    else store.reset();
    // A null key tells the other windows that the whole store changed, not one entry.
    changed(caller, open, nullptr, nullptr, false);
    return answer_ok(respond, nullptr);
  }
  if (op == "keys" || op == "values" || op == "entries") {
    Json list = Json::array();
    for (auto& [key, value] : store.data().items()) {
      if (op == "keys") list.push_back(key);
      else if (op == "values") list.push_back(value);
      else list.push_back(Json::array({key, value}));
    }
    return answer_ok(respond, list);
  }
  if (op == "length") return answer_ok(respond, store.data().size());
  if (op == "reload") {
    auto reloaded = store.reload();
    if (!reloaded) return answer_error(respond, reloaded.error());
    // Sends the event directly instead of through changed, which would also schedule a write of
    // data just read from the file.
    emit_event("store-changed", Json{{"path", store.path()}, {"key", nullptr}, {"value", nullptr}, {"exists", false}},
               {}, caller.label);
    return answer_ok(respond, nullptr);
  }
  if (op == "save") {
    // This save covers whatever the pending timer was going to write, so the timer is dropped.
    if (open->timer) {
      g_source_remove(open->timer);
      open->timer = 0;
    }
    auto saved = store.save();
    if (!saved) return answer_error(respond, saved.error());
    return answer_ok(respond, nullptr);
  }
  // An unknown operation gets here only with the id of an open store; otherwise the answer about
  // the id comes first.
  answer_error(respond, fmt::format("Operation store.{} is not offered by this shell.", op));
}

}  // namespace bw
