#pragma once
// The UI thread's task loop. Tasks posted from any thread run on the thread
// that made the loop, inside Qt's event loop there, one per turn, in posting
// order. The loop object is made on the UI thread before or after the
// QCoreApplication/QApplication; tasks wait until events are processed.
//
// Tasks posted before the first run are kept. Once the outermost run has
// returned, the loop counts as ended: queued tasks are dropped and later
// posts are refused until a run starts again. After the loop object is
// destroyed every post is refused. Posting through task_runner() stays safe
// after the loop object is gone; posting through a pointer to a destroyed
// loop is not.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/base/location.h"
#include "platform/base/task_runner.h"

class QEvent;

namespace base {

class MessagePumpDispatcher;

class MessageLoopForUI {
 public:
  MessageLoopForUI();
  ~MessageLoopForUI();
  MessageLoopForUI(const MessageLoopForUI&) = delete;
  MessageLoopForUI& operator=(const MessageLoopForUI&) = delete;

  // The loop made on the calling thread, or null.
  static MessageLoopForUI* current();

  bool PostTask(const Location& from_here, std::function<void()> task);
  bool PostTask(std::function<void()> task) { return PostTask(Location(), std::move(task)); }
  std::shared_ptr<TaskRunner> task_runner() const;

  // UI thread: runs until Quit.
  void Run();
  void RunWithDispatcher(MessagePumpDispatcher* dispatcher);
  // Ends the innermost run; from another thread it is queued as a task.
  void Quit();
  // Whether a run of this loop is active (any thread may ask).
  bool is_running() const { return run_depth_ > 0; }

  // Whether `event` is one of the loop's own task deliveries.
  static bool IsTaskEvent(const QEvent* event);

 private:
  friend class RunLoop;
  class Queue;
  class Receiver;

  void OnRunStarted();
  void OnRunEnded();

  std::shared_ptr<Queue> queue_;
  Receiver* receiver_;
  MessageLoopForUI* previous_;
  std::atomic<int> run_depth_{0};
};

}  // namespace base
