#pragma once
// A named thread with its own task loop: tasks posted to it run on it one
// after the other in posting order.
//
// Stop (also run by the destructor and by the at-exit path) lets the thread
// finish the tasks posted before the stop, then joins it; tasks posted after
// the stop are dropped unrun.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/location.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_registry.h"

namespace base {

class Thread {
 public:
  explicit Thread(const std::string& name);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when already running or when no thread could be made. A stopped
  // thread may be started again.
  bool Start();
  // Idempotent. Called on the thread itself it only asks the loop to end;
  // the join is then left to the destructor run elsewhere or to the at-exit
  // path.
  void Stop();
  bool IsRunning() const;

  bool PostTask(const Location& from_here, std::function<void()> task);
  bool PostTask(std::function<void()> task) { return PostTask(Location(), std::move(task)); }

  // The queue of the current run, usable after this object is gone; null
  // while not running.
  std::shared_ptr<TaskRunner> task_runner() const;

  const std::string& thread_name() const { return name_; }

 private:
  class Queue;

  const std::string name_;
  mutable std::mutex mutex_;
  std::shared_ptr<Queue> queue_;
  ThreadRegistry::Id id_ = 0;
};

}  // namespace base
