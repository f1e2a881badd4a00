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

#include "core/command.hpp"

namespace bw {

inline constexpr std::string_view kAppIdentifier = "dev.brimwater.Brimwater";

// $XDG_CONFIG_HOME/dev.brimwater.Brimwater, or ~/.config/... when unset.
std::string app_config_dir();

// The store file for a name given by a page: a relative path inside `dir`,
// without "." or ".." segments.
std::expected<std::string, std::string> resolve_store_path(std::string_view name, const std::string& dir);

// Writes `text` to `path` through a temporary sibling, flushed and renamed.
std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view text);

class Store {
 public:
  // Loads the file; a missing or unreadable file gives the defaults.
  Store(std::string path, Json defaults);

  const std::string& path() const { return path_; }
  const Json& data() const { return data_; }
  bool dirty() const { return generation_ != saved_generation_; }

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const { return data_.contains(key); }
  bool erase(const std::string& key);
  void clear();
  void reset();
  // Reads the file again; a file that cannot be read changes nothing.
  std::expected<void, std::string> reload();

  // A snapshot to write, possibly on another thread.
  struct Snapshot {
    std::uint64_t generation;
    std::string text;
  };
  Snapshot snapshot() const;
  // Writes a snapshot unless a newer one was written already. Thread-safe.
  std::expected<void, std::string> write(const Snapshot& snapshot);
  // Marks a written generation as saved (call on the store's own thread).
  void mark_saved(std::uint64_t generation);
  // snapshot + write + mark_saved.
  std::expected<void, std::string> save();

 private:
  void changed() { ++generation_; }

  std::string path_;
  Json defaults_;
  Json data_;
  std::uint64_t generation_ = 0;
  std::uint64_t saved_generation_ = 0;

  // Shared with writers on other threads.
  struct Writer {
    std::mutex mutex;
    std::uint64_t written = 0;
    bool move_aside = false;  // the file on disk could not be read
  };
  std::shared_ptr<Writer> writer_ = std::make_shared<Writer>();
};

}  // namespace bw
