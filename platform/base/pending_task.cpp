/*
 * Runs one queued task and turns any exception it throws into an error line naming the posting
 * file and line, so the exception never escapes to the loop that ran the task.
 */
#include "platform/base/pending_task.h"

#include <exception>

#include "platform/base/logging.h"

namespace base {

void RunPendingTask(PendingTask& pending) {
  try {
    pending.task();
  } catch (const std::exception& e) {
    LOG(ERROR) << "Task posted from " << pending.posted_from.file_name() << ':'
               << pending.posted_from.line_number() << " failed: " << e.what();
  } catch (...) {
    LOG(ERROR) << "Task posted from " << pending.posted_from.file_name() << ':'
               << pending.posted_from.line_number() << " failed";
  }
}

}  // namespace base
