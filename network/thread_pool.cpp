/*
 * Runs queued tasks on kThreadCount workers, each a Thread started through ThreadRegistry and
 * running workerLoop. One mutex guards the queue, the running flag, the bound and the worker list.
 * not_empty_ wakes workers waiting for a task, and not_full_ wakes callers waiting on a bounded
 * queue. Before start, and after stop, enqueue runs tasks on the caller. stop wakes everyone,
 * joins the workers and drops what is still queued; it is reached from the destructor, and
 * requestStop is also reached from the exit path.
 */
#include "network/thread_pool.h"

#include <exception>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/thread_registry.h"

namespace network {

ThreadPool::ThreadPool(std::string name) : name_(std::move(name)) {}

ThreadPool::~ThreadPool() { stop(); }

bool ThreadPool::start() {
  std::unique_lock guard(lock_);
  if (running_) return false;
  running_ = true;
  threads_.reserve(kThreadCount);
  for (int i = 0; i < kThreadCount; ++i) {
    // Each worker gets an empty name, so Thread numbers it; requestStop lets the exit path wake
    // the pool before it joins the worker.
    auto thread = std::make_shared<Thread>([this] { workerLoop(); }, std::string(),
                                           [this] { requestStop(); });
    const bool started = thread->start();
    // Stored even when it failed, so stop below joins every worker already running.
    threads_.push_back(std::move(thread));
    if (!started) {
      LOG(ERROR) << "ThreadPool " << name_ << " could not start a worker";
      // stop takes lock_ itself, so calling it with the lock held would deadlock.
      guard.unlock();
      stop();
      return false;
    }
  }
  return true;
}

// Both condition variables are woken so workers waiting for a task and callers waiting for room
// all see running_ false.
void ThreadPool::requestStop() {
  std::lock_guard guard(lock_);
  running_ = false;
  not_empty_.notify_all();
  not_full_.notify_all();
}

void ThreadPool::stop() {
  requestStop();
  // Joined from a copy, outside the lock, because workers need lock_ to see the stop and return.
  std::vector<std::shared_ptr<Thread>> threads;
  {
    std::lock_guard guard(lock_);
    threads = threads_;
  }
  const base::ThreadRegistry::Id self = base::ThreadRegistry::CurrentId();
  bool on_worker = false;
  for (const auto& thread : threads) {
    // A worker cannot wait for itself; the others still end, and the exit
    // path joins this one.
    if (thread->id() != 0 && thread->id() == self) {
      on_worker = true;
      continue;
    }
    thread->join();
  }
  std::lock_guard guard(lock_);
  tasks_.clear();
  // On a worker the list is kept, so that worker's Thread stays owned by the pool.
  if (!on_worker) threads_.clear();
}

void ThreadPool::enqueue(const Task& task) { enqueue(Task(task)); }

void ThreadPool::enqueue(Task&& task) {
  std::unique_lock guard(lock_);
  // No workers means start never ran or stop already cleared them.
  if (threads_.empty()) {
    guard.unlock();
    task();  // an empty task throws std::bad_function_call here, as a call would
    return;
  }
  // An unbounded queue never waits; a stop also ends the wait, and the task is still queued.
  not_full_.wait(guard, [this] { return !isFullLocked() || !running_; });
  tasks_.push_back(std::move(task));
  not_empty_.notify_one();
}

// A negative size is taken as 0, unbounded.
void ThreadPool::setMaxQueueSize(int size) {
  std::lock_guard guard(lock_);
  max_queue_size_ = size < 0 ? 0 : size;
}

bool ThreadPool::running() const {
  std::lock_guard guard(lock_);
  return running_;
}

// The caller must hold lock_. With a bound of 2, two queued tasks already count as full.
bool ThreadPool::isFullLocked() const {
  return max_queue_size_ > 0 && tasks_.size() >= static_cast<std::size_t>(max_queue_size_);
}

ThreadPool::Task ThreadPool::takeTask() {
  std::unique_lock guard(lock_);
  not_empty_.wait(guard, [this] { return !tasks_.empty() || !running_; });
  // An empty Task sends workerLoop back to check running(); tasks left at a stop stay for stop to
  // drop.
  if (!running_ || tasks_.empty()) return {};
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  // Only a bounded queue can have callers waiting in enqueue.
  if (max_queue_size_ > 0) not_full_.notify_one();
  return task;
}

void ThreadPool::workerLoop() {
  while (running()) {
    Task task = takeTask();
    if (!task) continue;
    // One failing task must not take the process or the worker with it.
    try {
      task();
    } catch (const std::exception& e) {
      LOG(ERROR) << "exception caught in ThreadPool " << name_ << "; reason: " << e.what();
    } catch (...) {
      LOG(ERROR) << "Unknown exception caught in ThreadPool " << name_;
    }
  }
}

}  // namespace network
