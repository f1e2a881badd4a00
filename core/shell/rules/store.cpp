/*
 * Keeps a JSON object in memory and on disk, tracking changes per key so that a write merges into
 * whatever the file holds by then. A change enters the in-memory data and the pending map under a
 * rising generation number; a snapshot copies both, a write merges it into the file under a lock,
 * and marking it saved clears the pending entries it covered. Only the write may run on another
 * thread, as the rest touches unlocked state. The disk sees a temporary file and then a rename, so
 * a reader finds either the old text or the new.
 */
#include "core/shell/rules/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace bw {

namespace {

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

// Missing and unreadable are kept apart because only an unreadable file has content to move aside.
enum class ReadState { ok, missing, unreadable };

struct ReadResult {
  ReadState state;
  Json data;
  std::string error;
};

ReadResult read_store_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int code = errno;
    if (code == ENOENT) return {ReadState::missing, Json::object(), {}};
    return {ReadState::unreadable, Json::object(), os_error(code)};
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, so an empty or cut-off file
  // counts as unreadable instead of throwing.
  Json data = Json::parse(buffer.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object())
    return {ReadState::unreadable, Json::object(), "The store file is not a JSON object."};
  return {ReadState::ok, std::move(data), {}};
}

// Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Searching from pos + 1 steps over a
// leading slash, and a name that exists already is no failure.
bool make_dirs(const std::string& dir) {
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    partial = dir.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string app_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/" + std::string(kAppIdentifier);
}

std::expected<std::string, std::string> resolve_store_path(std::string_view name, const std::string& dir) {
  auto refuse = [&] {
    return std::unexpected(fmt::format("Invalid store path {:?}: expected a file name inside the application's folder.",
                                       std::string(name)));
  };
  if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\0') != std::string_view::npos)
    return refuse();
  // Checks the segments between slashes: "a/b.json" passes as "a" and "b.json", while "a//b" fails
  // on its empty middle segment.
  std::size_t start = 0;
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    auto part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return refuse();
    start = end + 1;
  }
  return dir + "/" + std::string(name);
}

std::expected<void, std::string> write_file(const std::string& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!make_dirs(dir)) return std::unexpected(fmt::format("Cannot create {}: {}", dir, os_error(errno)));
  // The process id and the counter give concurrent writers separate temporaries; a sibling of the
  // target keeps the rename on one file system.
  std::string temp = fmt::format("{}.{}-{}.tmp", path, ::getpid(), counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("Cannot write {}: {}", path, os_error(errno)));
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop continues after the bytes done.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink can change errno.
      int code = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return std::unexpected(fmt::format("Cannot write {}: {}", path, os_error(code)));
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, or a crash could leave the final name on an incomplete
  // file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("Cannot write {}: {}", path, os_error(code)));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("Cannot write {}: {}", path, os_error(code)));
  }
  return {};
}

// Defaults stand in for a missing or unreadable file as a whole; they are not merged into one that
// loads. They are not pending either, so a new store is not dirty and its defaults reach the disk
// only with a later write.
Store::Store(std::string path, Json defaults) : path_(std::move(path)) {
  if (!defaults.is_object()) defaults = Json::object();
  auto read = read_store_file(path_);
  writer_->move_aside = read.state == ReadState::unreadable;
  data_ = read.state == ReadState::ok ? std::move(read.data) : std::move(defaults);
}

std::optional<Json> Store::get(const std::string& key) const {
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, Json value) {
  // Copied here, before the next line moves the value away. The raised generation marks the change
  // as newer than any snapshot already taken.
  data_[key] = value;
  pending_[key] = {++generation_, std::move(value)};
}

Store::Snapshot Store::snapshot() const {
  Json changes = Json::object();
  for (const auto& [key, entry] : pending_) changes[key] = entry.value;
  return {generation_, std::move(changes), data_};
}

std::expected<Json, std::string> Store::write(const Snapshot& snapshot) {
  std::lock_guard lock(writer_->mutex);
  // Once generation 5 is written, a late snapshot 4 is skipped, as it could bring back older
  // values; an equal generation is written again.
  if (snapshot.generation < writer_->written) return Json::object();
  Json merged;
  if (writer_->move_aside) {
    std::string aside = fmt::format("{}.unreadable-{}", path_, static_cast<long long>(std::time(nullptr)));
    // A file that has gone needs no move. After any other error the flag stays set and nothing is
    // written, so the next write tries the move again.
    if (::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT)
      return std::unexpected(fmt::format("Cannot move the unreadable store file {} aside: {}", path_, os_error(errno)));
    writer_->move_aside = false;
    merged = snapshot.whole;
  } else {
    auto read = read_store_file(path_);
    // A file that turned unreadable since is replaced, as at the start.
    merged = read.state == ReadState::ok ? std::move(read.data) : snapshot.whole;
    for (const auto& [key, value] : snapshot.changes.items()) merged[key] = value;
  }
  // Invalid UTF-8 in a value is replaced, where the default handler would throw.
  auto written = write_file(path_, merged.dump(2, ' ', false, Json::error_handler_t::replace));
  if (!written) return std::unexpected(written.error());
  writer_->written = snapshot.generation;
  return merged;
}

std::vector<std::string> Store::mark_saved(std::uint64_t generation, const Json& written) {
  // A key set again after the snapshot has a higher generation: with 3 written, a change numbered
  // 4 stays pending for the next write.
  std::erase_if(pending_, [&](const auto& entry) { return entry.second.generation <= generation; });
  std::vector<std::string> taken;
  if (!written.is_object()) return taken;
  for (const auto& [key, value] : written.items()) {
    if (pending_.contains(key)) continue;  // changed here again since: ours wins
    auto it = data_.find(key);
    if (it != data_.end() && *it == value) continue;
    data_[key] = value;
    taken.push_back(key);
  }
  return taken;
}

// Does all the work on the calling thread. On failure the changes stay pending and the store stays
// dirty.
std::expected<void, std::string> Store::save() {
  auto snap = snapshot();
  auto written = write(snap);
  if (!written) return std::unexpected(written.error());
  mark_saved(snap.generation, *written);
  return {};
}

}  // namespace bw
