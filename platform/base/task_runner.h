#pragma once
// A shared handle to a task queue served by one thread. Unlike the loop or
// thread object it came from, the handle stays safe to use after that object
// is gone: posts then report false and the task is dropped unrun.

#include <functional>
#include <memory>

#include "platform/base/location.h"

namespace base {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // Queues `task` to run after the tasks queued before it. Callable from any
  // thread. False when the queue no longer takes tasks; the task is then
  // destroyed without running.
  virtual bool PostTask(const Location& from_here, std::function<void()> task) = 0;
  bool PostTask(std::function<void()> task) { return PostTask(Location(), std::move(task)); }

  virtual bool RunsTasksOnCurrentThread() const = 0;
};

}  // namespace base
