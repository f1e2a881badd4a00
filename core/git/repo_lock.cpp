#include "core/git/repo_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The first line of a small file git wrote (".git" of a linked worktree,
// "commondir"), or "" when it cannot be read.
std::string first_line_of(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return {};
  char buffer[4096];
  ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string joined(const std::string& base, const std::string& path) {
  return path.starts_with('/') ? path : base + "/" + path;
}

// The folder a linked worktree's git folder shares its refs and objects
// with; a main repository's git folder is its own.
std::string common_dir_of(const std::string& git_dir) {
  std::string common = first_line_of(git_dir + "/commondir");
  return common.empty() ? git_dir : joined(git_dir, common);
}

// The git folder that a ".git" entry in `dir` names, or "".
std::string git_dir_in(const std::string& dir) {
  const std::string dot_git = (dir == "/" ? "" : dir) + "/.git";
  struct stat st {};
  if (::stat(dot_git.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return dot_git;
  if (!S_ISREG(st.st_mode)) return {};
  constexpr std::string_view kPrefix = "gitdir: ";
  std::string line = first_line_of(dot_git);
  if (!line.starts_with(kPrefix) || line.size() == kPrefix.size()) return {};
  return joined(dir, line.substr(kPrefix.size()));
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

thread_local RepoWork* current_work = nullptr;

}  // namespace

std::string repo_lock_key(const std::string& folder) {
  std::string start = real_path(folder);
  if (start.empty()) return folder;
  for (std::string dir = start;;) {
    if (std::string git_dir = git_dir_in(dir); !git_dir.empty())
      if (std::string key = real_path(common_dir_of(git_dir)); !key.empty()) return key;
    if (dir == "/") break;
    const auto slash = dir.rfind('/');
    dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
  }
  return start;
}

struct RepoLockAccess {
  static RepoHold make(std::string key) { return RepoHold(std::move(key)); }
};

RepoHold::~RepoHold() { release(); }

RepoHold& RepoHold::operator=(RepoHold&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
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
  auto promise = std::make_shared<std::promise<RepoHold>>();
  auto future = promise->get_future();
  auto hold = hold_or_queue(key, [promise](RepoHold granted) { promise->set_value(std::move(granted)); });
  if (hold) return std::move(*hold);
  return future.get();
}

std::size_t repo_lock_waiters(const std::string& key) {
  Registry& locks = registry();
  std::lock_guard lock(locks.mutex);
  auto it = locks.held.find(key);
  return it == locks.held.end() ? 0 : it->second.granted.size();
}

RepoWork::RepoWork(RepoHold hold) : outer_(current_work) {
  if (hold) holds_.push_back(std::move(hold));
  current_work = this;
}

RepoWork::~RepoWork() { current_work = outer_; }

RepoHold hold_for_change(const std::string& folder) {
  std::string key = repo_lock_key(folder);
  for (const RepoWork* work = current_work; work; work = work->outer_)
    for (const RepoHold& hold : work->holds_)
      if (hold.key() == key) return {};
  RepoHold hold = hold_repo(key);
  if (!current_work) return hold;
  current_work->holds_.push_back(std::move(hold));
  return {};
}

}  // namespace bw
