// The page's key-value store facility: one store per file for the whole
// process, written 200 ms after the last change and once more at exit.
// Writes run on a thread of their own, so no stalled command delays them.
#include <fmt/format.h>

#include "core/shell/facilities.hpp"
#include "core/shell/rules/store.hpp"

namespace bw {

namespace {

// Timers and write jobs hold plain pointers to this. They stay valid because entries are never
// removed from the map and each lives in its own allocation. The flags and the timer id belong to
// the main thread.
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
  TaskPool writer{1};
};

// Allocated once and never destroyed, so no destructor runs at exit while the writer thread may
// still be using it.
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

// The "exists" field tells a key stored as null from a key that is absent, as "value" is null for
// both.
Json change_of(const Store& store, const std::string& key) {
  auto value = store.get(key);
  return Json{
      {"path", store.path()}, {"key", key}, {"value", value ? *value : Json(nullptr)}, {"exists", value.has_value()}};
}

// Lets one write per store be under way at a time. If B changes while a snapshot holding A is
// being written, "again" is set; marking A saved leaves B pending, and the follow-up write carries
// it. After a failure the changes stay pending and go into the next snapshot.
void write_in_background(OpenStore* open) {
  if (open->writing) {
    open->again = true;
    return;
  }
  open->writing = true;
  Store* store = open->store.get();
  // The snapshot is taken here on the main thread; the job itself calls only write, which locks.
  // The result goes back to the main loop because mark_saved changes unlocked state.
  stores().writer.submit([open, store, snapshot = store->snapshot()] {
    auto written = store->write(snapshot);
    post_to_main([open, generation = snapshot.generation, written = std::move(written)] {
      open->writing = false;
      if (written) {
        // Keys another launch wrote reach this process's pages too.
        for (const auto& key : open->store->mark_saved(generation, *written))
          emit_event("store-changed", change_of(*open->store, key));
      } else {
        report_failure(*open, written.error());
      }
      if (open->again) {
        // Cleared before the call, or each finished write would start another.
        open->again = false;
        write_in_background(open);
      }
    });
  });
}

// Each change restarts the wait: with 200 ms, changes at 0, 150 and 300 ms give one write at 500
// ms. With autosave off, changes wait for flush_stores.
void schedule_save(OpenStore* open) {
  if (open->autosave_ms <= 0) return;
  if (open->timer) g_source_remove(open->timer);
  open->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(open->autosave_ms),
      [](gpointer data) -> gboolean {
        auto* open = static_cast<OpenStore*>(data);
        // The source ends with this call, so its id must not be left for a later g_source_remove.
        open->timer = 0;
        write_in_background(open);
        return G_SOURCE_REMOVE;
      },
      open, nullptr);
}

// A null result means the error has been answered already, so callers just return.
OpenStore* store_of(const CommandArgs& args, const Responder& respond) {
  const Json* rid = args.value("rid");
  if (!rid || !rid->is_number_unsigned()) {
    answer_error(respond, fmt::format("Operation {} needs the store id \"rid\".", args.command()));
    return nullptr;
  }
  OpenStore* open = by_rid(rid->get<std::uint64_t>());
  if (!open) answer_error(respond, "There is no open store with that id.");
  return open;
}

}  // namespace

// Runs after the main loop has ended, so it saves directly. A background write whose result never
// got back to the loop leaves its store dirty, and it is saved again here.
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

void store_open(PageWindow&, const CommandArgs& args, const Responder& respond) {
  auto name = args.text("path");
  if (!name) return answer_error(respond, name.error());
  auto path = resolve_store_path(*name, app_config_dir());
  if (!path) return answer_error(respond, path.error());
  auto it = stores().by_path.find(*path);
  // A second open of the same file shares the first one's id and data; its own defaults and
  // autosave setting are not looked at.
  if (it != stores().by_path.end()) return answer_ok(respond, it->second->rid);
  auto open = std::make_unique<OpenStore>();
  open->rid = stores().next_rid++;
  const Json* defaults = args.value("defaults");
  open->store = std::make_unique<Store>(*path, defaults && defaults->is_object() ? *defaults : Json::object());
  // True gives 200 ms, false or 0 turns autosave off, and a number is a delay in milliseconds
  // capped at 3600000, which also keeps the cast in range. Other values leave the 200 ms.
  if (const Json* autosave = args.value("autoSave")) {
    if (autosave->is_boolean())
      open->autosave_ms = autosave->get<bool>() ? 200 : 0;
    else if (autosave->is_number_unsigned())
      open->autosave_ms = static_cast<int>(std::min<std::uint64_t>(autosave->get<std::uint64_t>(), 3600000));
  }
  // Read before the move below empties the pointer.
  std::uint64_t rid = open->rid;
  stores().by_path[*path] = std::move(open);
  answer_ok(respond, rid);
}

void store_get(PageWindow&, const CommandArgs& args, const Responder& respond) {
  OpenStore* open = store_of(args, respond);
  if (!open) return;
  auto key = args.text("key");
  if (!key) return answer_error(respond, key.error());
  auto value = open->store->get(*key);
  answer_ok(respond, Json{{"exists", value.has_value()}, {"value", value ? *value : Json(nullptr)}});
}

// Answers once the value is in memory; a write that fails later is reported by the
// store-save-failed event. A missing "value" is stored as null.
void store_set(PageWindow& caller, const CommandArgs& args, const Responder& respond) {
  OpenStore* open = store_of(args, respond);
  if (!open) return;
  auto key = args.text("key");
  if (!key) return answer_error(respond, key.error());
  const Json* value = args.value("value");
  open->store->set(*key, value ? *value : Json(nullptr));
  schedule_save(open);
  // A write by one window reaches the others at once.
  emit_event("store-changed", change_of(*open->store, *key), {}, caller.label);
  answer_ok(respond, nullptr);
}

}  // namespace bw
