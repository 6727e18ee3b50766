#pragma once
// A fixed pool of four workers running queued tasks, oldest first.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/thread.h"

namespace network {

class ThreadPool {
 public:
  using Task = std::function<void()>;
  static constexpr int kThreadCount = 4;

  explicit ThreadPool(std::string name);
  // Stops (and joins) the workers when still running; waiting tasks are
  // dropped unrun.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Starts the four workers; false when already running or when a worker
  // could not be made (the pool is then stopped again).
  bool start();
  // Wakes every worker, lets running tasks end and joins the workers. Tasks
  // still queued are dropped. Called on a worker, it only wakes the others.
  void stop();

  // Without workers the task runs at once on the calling thread; otherwise
  // it is queued, waiting while a bounded queue is full.
  void enqueue(const Task& task);
  void enqueue(Task&& task);

  // 0 (the default) leaves the queue unbounded.
  void setMaxQueueSize(int size);
  const std::string& name() const { return name_; }
  bool running() const;

 private:
  void requestStop();
  void workerLoop();
  Task takeTask();
  bool isFullLocked() const;

  const std::string name_;
  mutable std::mutex lock_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<Task> tasks_;
  bool running_ = false;
  int max_queue_size_ = 0;
  std::vector<std::shared_ptr<Thread>> threads_;
};

}  // namespace network
