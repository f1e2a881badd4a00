// One lock per repository for the runs that change it. Git keeps some state
// of a run in shared files (COMMIT_EDITMSG, MERGE_MSG, the index, HEAD), so
// two changing runs of one repository that interleave can mix each other's
// work. Reads never take the lock and never wait for it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bw {

// The lock's name for the repository that `folder` lies in: the real path of
// its common git folder, so a subfolder, a symlinked path and every linked
// worktree of one repository share one lock. A folder in no repository is
// its own key. A few file-system calls, no git run.
std::string repo_lock_key(const std::string& folder);

// Holding the lock of one key; move-only. Letting go hands the lock to the
// next one waiting, in the order they asked.
class RepoHold {
 public:
  RepoHold() = default;
  ~RepoHold();
  RepoHold(RepoHold&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }
  RepoHold& operator=(RepoHold&& other) noexcept;
  RepoHold(const RepoHold&) = delete;
  RepoHold& operator=(const RepoHold&) = delete;

  explicit operator bool() const { return !key_.empty(); }
  const std::string& key() const { return key_; }
  void release();

 private:
  friend struct RepoLockAccess;
  explicit RepoHold(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// The lock of `key` when it is free. Otherwise nullopt, and `granted` is
// called with the lock once every earlier holder has let go, on the thread
// of the one that let go last: it should only hand the work on.
using RepoGranted = std::function<void(RepoHold)>;
std::optional<RepoHold> hold_or_queue(const std::string& key, RepoGranted granted);

// Waits for the lock of `key`.
RepoHold hold_repo(const std::string& key);

// How many wait for the lock of `key` (tests look at it).
std::size_t repo_lock_waiters(const std::string& key);

// The work of one command on this thread, holding `hold` (if any) until it
// ends, with whatever lock a changing run inside it takes (below). Work that
// it starts on another thread does not share its locks.
class RepoWork {
 public:
  explicit RepoWork(RepoHold hold = {});
  ~RepoWork();
  RepoWork(const RepoWork&) = delete;
  RepoWork& operator=(const RepoWork&) = delete;

 private:
  friend RepoHold hold_for_change(const std::string& folder);
  std::vector<RepoHold> holds_;
  RepoWork* outer_;
};

// What a changing git run in `folder` does first: nothing when this thread's
// work holds that repository's lock already; else it waits for the lock,
// which the thread's work then keeps to its end (the answer is empty), or,
// outside any RepoWork, which the run keeps (the answer holds it).
RepoHold hold_for_change(const std::string& folder);

}  // namespace bw
