/*
 * Runs jobs on detached threads that take them from one shared queue, and builds serial queues on
 * top. Threads and submitters hold the queue's State by shared_ptr, so it outlives the pool
 * object. A SerialQueue keeps its own list and puts one drain at a time on the pool.
 */
#include "core/commands/tasks.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bw {

// The core count may be reported as 0 when unknown: 0 or 8 gives 16 workers, 32 gives 32.
std::size_t default_worker_count() { return std::max<std::size_t>(16, std::thread::hardware_concurrency()); }

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
};

namespace {

void work(const std::shared_ptr<TaskPool::State>& state) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(state->mutex);
      state->ready.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
      if (state->stopping) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    // Runs outside the mutex, so a job may submit others. It must not let an exception out, which
    // would end the program.
    job();
  }
}

void enqueue(const std::shared_ptr<TaskPool::State>& state, std::function<void()> job) {
  {
    std::lock_guard lock(state->mutex);
    if (state->stopping) return;
    state->jobs.push_back(std::move(job));
  }
  state->ready.notify_one();
}

}  // namespace

TaskPool::TaskPool(std::size_t workers)
    : state_(std::make_shared<State>()), workers_(std::max<std::size_t>(1, workers)) {
  for (std::size_t i = 0; i < workers_; ++i) {
    // Captures the state and not the pool, because the thread may outlive it.
    std::thread thread([state = state_] { work(state); });
    pthread_setname_np(thread.native_handle(), "bw-task");
    thread.detach();
  }
}

TaskPool::~TaskPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->jobs);
  }
  state_->ready.notify_all();
  // A dropped job may hand a lock on, which submits again: not under the mutex.
  dropped.clear();
}

void TaskPool::submit(std::function<void()> job) { enqueue(state_, std::move(job)); }

std::function<void(std::function<void()>)> TaskPool::submitter() const {
  return [state = state_](std::function<void()> job) { enqueue(state, std::move(job)); };
}

struct SerialQueue::State {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
  bool running = false;
  std::function<void(std::function<void()>)> submit;
};

namespace {

// Runs the queued jobs until none is left, then lets the worker go.
void drain(const std::shared_ptr<SerialQueue::State>& state) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(state->mutex);
      if (state->jobs.empty()) {
        // Cleared under the same lock as the empty check. Otherwise a submit in between would see
        // running still true, start no drain and leave its job stranded.
        state->running = false;
        return;
      }
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    job();
  }
}

}  // namespace

SerialQueue::SerialQueue(const TaskPool& pool) : state_(std::make_shared<State>()) {
  state_->submit = pool.submitter();
}

void SerialQueue::submit(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->running) return;
    state_->running = true;
  }
  state_->submit([state = state_] { drain(state); });
}

}  // namespace bw
