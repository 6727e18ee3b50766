/*
 * Runs tasks on a worker thread started through the registry, using a shared Queue that is both
 * the worker's loop and the TaskRunner handed to callers. Start makes a fresh Queue and gives the
 * registry a body that runs the loop and a stop hook that closes the queue. Stop closes the queue,
 * lets the worker drain what is left, and joins it unless called from the worker itself. Callers
 * and the worker hold the Queue by shared_ptr, so a runner kept past Stop or destruction stays
 * usable and just refuses posts.
 */
#include "platform/base/thread.h"

#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "platform/base/pending_task.h"

namespace base {

class Thread::Queue : public TaskRunner {
 public:
  bool PostTask(const Location& from_here, std::function<void()> task) override {
    // Empty functions are refused before the lock is taken.
    if (!task) return false;
    {
      std::lock_guard lock(mutex_);
      if (!accepting_) return false;
      tasks_.push_back({from_here, std::move(task)});
    }
    // Notifying after the lock is released spares the woken worker from blocking on the mutex
    // again.
    wake_.notify_one();
    return true;
  }

  bool RunsTasksOnCurrentThread() const override {
    std::lock_guard lock(mutex_);
    return thread_id_ == std::this_thread::get_id();
  }

  bool accepting() const {
    std::lock_guard lock(mutex_);
    return accepting_;
  }

  void RequestStop() {
    {
      std::lock_guard lock(mutex_);
      accepting_ = false;
    }
    // notify_all wakes the worker even when tasks remain, so it can drain them and then exit.
    wake_.notify_all();
  }

  void RunLoop() {
    {
      std::lock_guard lock(mutex_);
      thread_id_ = std::this_thread::get_id();
    }
    for (;;) {
      PendingTask pending;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty() || !accepting_; });
        // Only an empty queue ends the loop, so tasks posted before RequestStop still run after
        // it.
        if (tasks_.empty()) return;
        pending = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so it can post further tasks without deadlocking on
      // mutex_.
      RunPendingTask(pending);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PendingTask> tasks_;
  bool accepting_ = true;
  std::thread::id thread_id_;
};

Thread::Thread(const std::string& name) : name_(name) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() {
  {
    std::lock_guard lock(mutex_);
    if (queue_ && queue_->accepting()) return false;
  }
  // Stopped from outside (by the at-exit path): finish the old run first.
  Stop();
  std::lock_guard lock(mutex_);
  // A non-null queue_ here means another caller started the thread between Stop and this lock.
  if (queue_) return false;
  auto queue = std::make_shared<Queue>();
  ThreadRegistry::Id id = ThreadRegistry::Start(
      name_, [queue] { queue->RunLoop(); }, [queue] { queue->RequestStop(); });
  // A zero id means the registry did not start the thread, so queue_ stays empty and IsRunning
  // stays false.
  if (id == 0) return false;
  queue_ = std::move(queue);
  id_ = id;
  return true;
}

void Thread::Stop() {
  std::shared_ptr<Queue> queue;
  ThreadRegistry::Id id;
  {
    std::lock_guard lock(mutex_);
    if (!queue_) return;
    queue = queue_;
    id = id_;
    // On the worker, queue_ and id_ are kept so that a later Stop from another thread, such as the
    // destructor's, can still join it.
    if (ThreadRegistry::CurrentId() != id) {
      queue_.reset();
      id_ = 0;
    }
  }
  queue->RequestStop();
  // On its own thread the join cannot happen; the entry stays registered.
  if (ThreadRegistry::CurrentId() != id) ThreadRegistry::Join(id);
}

bool Thread::IsRunning() const {
  std::lock_guard lock(mutex_);
  return queue_ && queue_->accepting();
}

bool Thread::PostTask(const Location& from_here, std::function<void()> task) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  // The queue is copied under the lock and posted to outside it, so a concurrent Stop cannot free
  // it in the middle of a post.
  return queue && queue->PostTask(from_here, std::move(task));
}

std::shared_ptr<TaskRunner> Thread::task_runner() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

}  // namespace base
