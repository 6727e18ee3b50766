#include "render/turns/rotation_commit_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/logging.h"

namespace LM {

namespace {

class CommitQueue {
 public:
  ~CommitQueue() { Finish(); }

  std::uint64_t Queue(std::function<void()> job) {
    // A commit made while the queue is being finished waits for its end.
    std::lock_guard threadHold(threadLock_);
    std::unique_lock hold(lock_);
    const std::uint64_t ticket = ++queued_;
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
      try {
        stopping_ = false;
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error& error) {
        // No thread to be had: the turn is written now rather than lost.
        LOG(WARNING) << "No thread for the rotation's write (" << error.what()
                     << "); writing it at once";
        auto inline_job = std::move(jobs_.back());
        jobs_.pop_back();
        hold.unlock();
        RunOne(inline_job);
        hold.lock();
        Done(ticket);
        return ticket;
      }
    }
    wake_.notify_all();
    return ticket;
  }

  void WaitFor(std::uint64_t ticket) {
    std::unique_lock hold(lock_);
    ended_.wait(hold, [&] { return finished_ >= ticket; });
  }

  void Finish() {
    std::lock_guard threadHold(threadLock_);
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping still runs what was queued: every committed turn is written.
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      const std::uint64_t ticket = finished_ + 1;
      hold.unlock();
      RunOne(job);
      hold.lock();
      Done(ticket);
    }
  }

  static void RunOne(std::function<void()>& job) {
    try {
      job();
    } catch (...) {
      // The job reports its own failures; nothing may end the thread.
    }
  }

  // Under the lock.
  void Done(std::uint64_t ticket) {
    if (ticket > finished_) finished_ = ticket;
    ended_.notify_all();
  }

  // Guards thread_: held while the thread is made or joined.
  std::mutex threadLock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
  bool stopping_ = false;
  std::uint64_t queued_ = 0;
  std::uint64_t finished_ = 0;
};

CommitQueue& Queue() {
  static CommitQueue queue;
  return queue;
}

}  // namespace

std::uint64_t QueueRotationCommit(std::function<void()> job) {
  return Queue().Queue(std::move(job));
}

void WaitForRotationCommit(std::uint64_t ticket) { Queue().WaitFor(ticket); }

void FinishRotationCommits() { Queue().Finish(); }

}  // namespace LM
