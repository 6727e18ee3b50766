#pragma once
// A queued task with the place it was posted from, so a failure inside it
// can be traced back to its sender.

#include <functional>

#include "platform/base/location.h"

namespace base {

struct PendingTask {
  Location posted_from;
  std::function<void()> task;
};

// Runs the task; an exception escaping it is logged with its origin rather
// than taking the process down.
void RunPendingTask(PendingTask& pending);

}  // namespace base
