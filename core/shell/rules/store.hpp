// The key-value store behind the page's store facility: one store per file
// for the whole process, so every window sees the others' writes. The file
// is written atomically, and a file that cannot be read as a JSON object is
// moved aside before anything new replaces it. No GTK here: the shell adds
// the autosave timer and the change events.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command.hpp"

namespace bw {

inline constexpr std::string_view kAppIdentifier = "dev.brimwater.Brimwater";

// $XDG_CONFIG_HOME/dev.brimwater.Brimwater, or ~/.config/... when unset.
std::string app_config_dir();

// The store file for a name given by a page: a relative path inside `dir`,
// without "." or ".." segments.
std::expected<std::string, std::string> resolve_store_path(std::string_view name, const std::string& dir);

// Writes `text` to `path` through a temporary sibling, flushed and renamed.
std::expected<void, std::string> write_file(const std::string& path, std::string_view text);

// Keys are written one by one: before each write the file is read again and
// only the keys this process changed since its last write replace what is
// there, so two launches never drop each other's keys.
class Store {
 public:
  // Loads the file; a missing or unreadable file gives the defaults.
  Store(std::string path, Json defaults);

  const std::string& path() const { return path_; }
  const Json& data() const { return data_; }
  bool dirty() const { return !pending_.empty(); }

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);

  // What a write needs, taken on the store's thread for another thread.
  struct Snapshot {
    std::uint64_t generation;
    Json changes;  // the keys changed since the last write, with their values
    Json whole;    // everything, for a file that is missing or unreadable
  };
  Snapshot snapshot() const;
  // Merges the changes into the file on disk and writes it, unless a newer
  // snapshot was written already (then nothing, and an empty object).
  // Answers what the file now holds. Thread-safe.
  std::expected<Json, std::string> write(const Snapshot& snapshot);
  // Takes a written generation as saved, and the other processes' keys from
  // what was written (call on the store's own thread). Answers the keys whose
  // value changed here.
  std::vector<std::string> mark_saved(std::uint64_t generation, const Json& written);
  // snapshot + write + mark_saved.
  std::expected<void, std::string> save();

 private:
  std::string path_;
  Json data_;
  std::uint64_t generation_ = 0;
  struct Pending {
    std::uint64_t generation;
    Json value;
  };
  std::map<std::string, Pending> pending_;

  // Shared with writers on other threads.
  struct Writer {
    std::mutex mutex;
    std::uint64_t written = 0;
    bool move_aside = false;  // the file on disk could not be read
  };
  std::shared_ptr<Writer> writer_ = std::make_shared<Writer>();
};

}  // namespace bw
