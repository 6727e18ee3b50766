/*
 * Runs posted tasks on the thread that made the loop by pairing a locked task deque with a Qt
 * receiver. Each accepted post appends a task and posts one custom event to the receiver, and each
 * such event pops and runs one task. The queue is shared with every task runner through
 * shared_ptr, so it can outlive the loop, whose destructor closes it before deleting the receiver.
 * RunLoop brackets each run with OnRunStarted and OnRunEnded, which switch acceptance by run
 * depth.
 */
#include "platform/base/message_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/pending_task.h"
#include "platform/base/run_loop.h"

namespace base {
namespace {

thread_local MessageLoopForUI* t_current_loop = nullptr;

QEvent::Type TaskEventType() {
  // The type is registered once per process on first use, so every task event carries the same
  // type.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

// Shared between the loop, its receiver and every task runner handed out.
class MessageLoopForUI::Queue : public TaskRunner {
 public:
  explicit Queue(QObject* receiver) : receiver_(receiver), thread_(std::this_thread::get_id()) {}

  bool PostTask(const Location& from_here, std::function<void()> task) override {
    if (!task) return false;
    std::unique_lock lock(mutex_);
    if (!receiver_ || !accepting_) {
      lock.unlock();  // the task's captures may do anything when destroyed
      return false;
    }
    tasks_.push_back({from_here, std::move(task)});
    // Posted under the lock, so Close cannot delete the receiver in between.
    QCoreApplication::postEvent(receiver_, new QEvent(TaskEventType()));
    return true;
  }

  bool RunsTasksOnCurrentThread() const override {
    return std::this_thread::get_id() == thread_;
  }

  // An event whose task was already dropped finds the deque empty and does nothing. The task runs
  // outside the lock, so it can post further tasks without deadlocking on mutex_.
  void RunOne() {
    PendingTask pending;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      pending = std::move(tasks_.front());
      tasks_.pop_front();
    }
    RunPendingTask(pending);
  }

  void SetAccepting(bool accepting) {
    // The swapped-out tasks are destroyed when `dropped` leaves scope, after the lock is released.
    std::deque<PendingTask> dropped;
    {
      std::lock_guard lock(mutex_);
      accepting_ = accepting;
      if (!accepting) dropped.swap(tasks_);
    }
  }

  void Close() {
    // `dropped` is declared before the lock, so the lock is released first and the dropped tasks
    // are destroyed after it.
    std::deque<PendingTask> dropped;
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    accepting_ = false;
    dropped.swap(tasks_);
  }

 private:
  std::mutex mutex_;
  QObject* receiver_;
  const std::thread::id thread_;
  std::deque<PendingTask> tasks_;
  bool accepting_ = true;
};

class MessageLoopForUI::Receiver : public QObject {
 public:
  void SetQueue(Queue* queue) { queue_ = queue; }

  bool event(QEvent* event) override {
    if (event->type() != TaskEventType()) return QObject::event(event);
    queue_->RunOne();
    return true;
  }

 private:
  Queue* queue_ = nullptr;
};

MessageLoopForUI::MessageLoopForUI()
    : receiver_(new Receiver), previous_(t_current_loop) {
  queue_ = std::make_shared<Queue>(receiver_);
  receiver_->SetQueue(queue_.get());
  if (previous_) LOG(WARNING) << "A second UI message loop on one thread";
  t_current_loop = this;
}

MessageLoopForUI::~MessageLoopForUI() {
  // Posts racing with this see the closed queue; events already posted for
  // the receiver are discarded by Qt with it.
  queue_->Close();
  delete receiver_;
  // The outer loop is restored only while this loop is still the current one.
  if (t_current_loop == this) t_current_loop = previous_;
}

MessageLoopForUI* MessageLoopForUI::current() { return t_current_loop; }

bool MessageLoopForUI::PostTask(const Location& from_here, std::function<void()> task) {
  return queue_->PostTask(from_here, std::move(task));
}

std::shared_ptr<TaskRunner> MessageLoopForUI::task_runner() const { return queue_; }

void MessageLoopForUI::Run() { RunWithDispatcher(nullptr); }

void MessageLoopForUI::RunWithDispatcher(MessagePumpDispatcher* dispatcher) {
  RunLoop run_loop(dispatcher);
  run_loop.Run();
}

void MessageLoopForUI::Quit() {
  if (queue_->RunsTasksOnCurrentThread()) {
    RunLoop::QuitCurrent();
  } else {
    // From another thread the quit travels as a task, so it ends whichever run is innermost on the
    // loop's thread when it arrives.
    queue_->PostTask(FROM_HERE, [] { RunLoop::QuitCurrent(); });
  }
}

bool MessageLoopForUI::IsTaskEvent(const QEvent* event) {
  return event && event->type() == TaskEventType();
}

void MessageLoopForUI::OnRunStarted() {
  // Only the step from depth 0 to 1, and the step back to 0, change acceptance, so nested runs
  // keep the queued tasks.
  if (run_depth_++ == 0) queue_->SetAccepting(true);
}

void MessageLoopForUI::OnRunEnded() {
  if (--run_depth_ == 0) queue_->SetAccepting(false);
}

}  // namespace base
