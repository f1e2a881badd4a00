/*
 * Turns a folder into a key string and keeps one process-wide table, where an entry for a key
 * means its lock is taken and carries the callbacks queued for it. hold_or_queue makes the entry
 * or joins its queue; release passes the key to the front callback, or erases the entry when none
 * is queued. hold_repo builds a blocking wait on that callback. hold_for_change first searches the
 * thread's chain of RepoWork objects, so a nested run does not wait for a lock its own thread
 * keeps there. The mutex guards the table alone and is free while a callback runs or a thread
 * waits.
 */
#include "core/git/repo_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/git/fs.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

namespace {

std::string real_path(const std::string& path) {
  int error = 0;
  return canonical_path(path, error);
}

std::string repository_key(const GitFolders& found) {
  std::string identity = file_identity(found.common.get());
  return identity.empty() ? std::string() : "repository " + identity;
}

// The key of the repository whose git folder is `dir` itself or what its
// ".git" names, in git's order; empty when there is none.
std::string repository_key_at(int dir, const std::string& path) {
  GitFolders found;
  if (read_dot_git(dir, path, &found) == DotGit::repository) return repository_key(found);
  if (auto bare = read_git_folder(dir, path)) return repository_key(*bare);
  return {};
}

// Whether git may look for a repository on another file system than the
// folder it starts from.
bool discovery_across_file_systems() {
  const char* value = std::getenv("GIT_DISCOVERY_ACROSS_FILESYSTEM");
  if (!value) return false;
  std::string text(value);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "true" || text == "yes" || text == "on") return true;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "1" and "-1" count as true, "0", "1x" and an empty value as
  // false.
  return !text.empty() && *end == '\0' && number != 0;
}

std::string parent_of(const std::string& dir) {
  const auto slash = dir.rfind('/');
  // "/a/b" gives "/a" and "/a" gives "/". The input needs a slash: without one, dir would come
  // back unchanged and a walk upwards would never end.
  return slash == 0 ? std::string("/") : dir.substr(0, slash);
}

// An existing folder in no repository is its own key, by identity; a
// missing one its text.
std::string folder_key(const std::string& canonical, const std::string& given) {
  if (canonical.empty()) return "path " + given;
  UniqueFd fd(::open(canonical.c_str(), O_PATH | O_CLOEXEC));
  std::string identity = fd ? file_identity(fd.get()) : std::string();
  return identity.empty() ? "path " + canonical : "folder " + identity;
}

struct Waiting {
  std::deque<RepoGranted> granted;
};

// A key is held while it has an entry. Never destroyed: detached workers may
// still let go of a lock while the program ends.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, Waiting> held;
};

Registry& registry() {
  static auto* locks = new Registry;
  return *locks;
}

// Innermost RepoWork of this thread; the enclosing ones follow through outer_.
thread_local RepoWork* current_work = nullptr;

}  // namespace

std::string repo_lock_key(const std::string& folder) {
  if (folder.empty()) return {};
  const std::string start = real_path(folder);
  if (start.empty()) return folder_key(start, folder);
  struct stat first {};
  const bool one_file_system = !discovery_across_file_systems() && ::stat(start.c_str(), &first) == 0;
  for (std::string dir = start;; dir = parent_of(dir)) {
    UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) break;
    if (one_file_system) {
      // git stops where another file system is mounted.
      struct stat here {};
      if (::fstat(fd.get(), &here) != 0 || here.st_dev != first.st_dev) break;
    }
    if (std::string key = repository_key_at(fd.get(), dir); !key.empty()) return key;
    // The root is its own parent, so the loop has to end here after trying it.
    if (dir == "/") break;
  }
  // Keyed by the starting folder, not by where the walk ended, so unrelated folders below one
  // parent do not share a lock.
  return folder_key(start, folder);
}

std::string new_repository_lock_key(const std::string& folder) {
  if (folder.empty()) return {};
  std::string existing = folder;
  while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
  std::string rest;
  std::string canonical;
  // The deepest folder that exists, canonical, and the names below it.
  while (canonical.empty()) {
    canonical = real_path(existing);
    if (!canonical.empty()) break;
    const auto slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing.find_first_not_of('/') == std::string::npos) return "path " + folder;
    // With only "/w" existing, "/w/new/app" first leaves "/app" in rest, then "/new/app", and the
    // key becomes "path /w/new/app".
    rest = existing.substr(slash) + rest;
    existing = existing.substr(0, slash);
    if (existing.empty()) existing = "/";
  }
  if (!rest.empty()) return "path " + (canonical == "/" ? std::string() : canonical) + rest;
  UniqueFd fd(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd)
    if (std::string key = repository_key_at(fd.get(), canonical); !key.empty()) return key;
  return folder_key(canonical, folder);
}

std::string remote_lock_key(const std::string& folder) {
  std::string key = repo_lock_key(folder);
  // The prefix makes a separate entry in the same table, so a remote run and a work-tree change
  // can hold their locks together. An empty key stays empty, which hold_or_queue takes as nothing
  // to lock.
  return key.empty() ? key : "remote " + key;
}

struct RepoLockAccess {
  static RepoHold make(std::string key) { return RepoHold(std::move(key)); }
};

RepoHold::~RepoHold() { release(); }

RepoHold& RepoHold::operator=(RepoHold&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    // A moved-from string may keep its text, and other would then let go of a lock it no longer
    // has.
    other.key_.clear();
  }
  return *this;
}

void RepoHold::release() {
  if (key_.empty()) return;
  std::string key = std::move(key_);
  key_.clear();
  RepoGranted next;
  {
    Registry& locks = registry();
    std::lock_guard lock(locks.mutex);
    auto it = locks.held.find(key);
    if (it == locks.held.end()) return;
    if (it->second.granted.empty()) {
      locks.held.erase(it);
      return;
    }
    // The entry stays in the table during the handover, so a newcomer queues behind and cannot
    // take the lock in between.
    next = std::move(it->second.granted.front());
    it->second.granted.pop_front();
  }
  // Outside the registry's mutex: the next holder may let go at once.
  next(RepoLockAccess::make(std::move(key)));
}

std::optional<RepoHold> hold_or_queue(const std::string& key, RepoGranted granted) {
  // No folder, nothing to lock.
  if (key.empty()) return RepoHold();
  Registry& locks = registry();
  std::lock_guard lock(locks.mutex);
  auto [it, free] = locks.held.try_emplace(key);
  if (free) return RepoLockAccess::make(key);
  it->second.granted.push_back(std::move(granted));
  return std::nullopt;
}

RepoHold hold_repo(const std::string& key) {
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<RepoHold>>();
  auto future = promise->get_future();
  auto hold = hold_or_queue(key, [promise](RepoHold granted) { promise->set_value(std::move(granted)); });
  if (hold) return std::move(*hold);
  // Waits without a time limit; a thread that already holds this key would wait for itself.
  return future.get();
}

std::size_t repo_lock_waiters(const std::string& key) {
  Registry& locks = registry();
  std::lock_guard lock(locks.mutex);
  auto it = locks.held.find(key);
  return it == locks.held.end() ? 0 : it->second.granted.size();
}

RepoWork::RepoWork(RepoHold hold, bool declared) : declared_(declared), outer_(current_work) {
  if (hold) holds_.push_back(std::move(hold));
  current_work = this;
}

// Works must end on their own thread, innermost first. holds_ is destroyed after this body, so
// callbacks run by those releases already see the outer work as current.
RepoWork::~RepoWork() { current_work = outer_; }

RepoHold hold_for_change(const std::string& folder) {
  for (const RepoWork* work = current_work; work; work = work->outer_)
    if (work->declared_) return {};
  std::string key = repo_lock_key(folder);
  for (const RepoWork* work = current_work; work; work = work->outer_)
    for (const RepoHold& hold : work->holds_)
      if (hold.key() == key) return {};
  RepoHold hold = hold_repo(key);
  if (!current_work) return hold;
  // Kept by the innermost work, so the lock ends with that one even when an outer work goes on.
  current_work->holds_.push_back(std::move(hold));
  return {};
}

}  // namespace bw
