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

// The lock's name for the repository that `folder` lies in, found as git
// finds it (walking up, a ".git" before a bare repository's own folder, not
// past another file system): the identity (device and inode) of its common
// git folder, so every spelling of one repository (a subfolder, a link, a
// bind mount, a linked worktree) shares one lock, and a repository inside
// another's work tree has its own. A folder in no repository is its own key.
// A few file-system calls, no git run.
std::string repo_lock_key(const std::string& folder);

// The lock of a command that makes a repository in `folder` (a clone's new
// folder, an init's): the repository already there, or the folder itself,
// never one around it, so a clone inside an open repository's work tree does
// not hold that repository's commands.
std::string new_repository_lock_key(const std::string& folder);

// The lock of the runs that talk to the remotes of the repository `folder`
// lies in: one at a time per repository, beside its work-tree lock.
std::string remote_lock_key(const std::string& folder);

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
// ends. `declared`: the command took the lock its row names (held, or a
// remote lane's), which then covers every changing run inside it. Otherwise
// a changing run takes its repository's lock for the rest of the work
// (below). Work that it starts on another thread does not share its locks.
class RepoWork {
 public:
  explicit RepoWork(RepoHold hold = {}, bool declared = false);
  ~RepoWork();
  RepoWork(const RepoWork&) = delete;
  RepoWork& operator=(const RepoWork&) = delete;

 private:
  friend RepoHold hold_for_change(const std::string& folder);
  std::vector<RepoHold> holds_;
  bool declared_;
  RepoWork* outer_;
};

// What a changing git run in `folder` does first: nothing inside a command
// that declared its lock, or when this thread's work holds that
// repository's lock already; else it waits for the lock, which the thread's
// work then keeps to its end (the answer is empty), or, outside any
// RepoWork, which the run keeps (the answer holds it).
RepoHold hold_for_change(const std::string& folder);

}  // namespace bw
