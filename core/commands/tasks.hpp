// The worker pool that runs task commands. Workers block in their handler
// (usually on a child process), so the pool is sized for blocking work, not
// for the CPU count: two stalled fetches must not hold every other command.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace bw {

// At least 16 workers whatever the CPU count.
std::size_t default_worker_count();

class TaskPool {
 public:
  explicit TaskPool(std::size_t workers = default_worker_count());
  // Stops taking jobs; workers finish the job they are in and end on their
  // own. Never waits for them: a job may be blocked for minutes.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues one job; jobs beyond the free workers wait in order.
  void submit(std::function<void()> job);
  // The same, usable after the pool has ended (the job is then dropped): for
  // work handed on later from another thread.
  std::function<void(std::function<void()>)> submitter() const;
  std::size_t size() const { return workers_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::size_t workers_;
};

// Jobs run one at a time on a pool, in the order submitted. A worker is
// taken only while a job runs: jobs should be short and never wait.
class SerialQueue {
 public:
  explicit SerialQueue(const TaskPool& pool);
  void submit(std::function<void()> job);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bw
