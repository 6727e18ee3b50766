/*
 * Implements the test watch as a mutex-guarded queue of change batches plus two sticky flags,
 * woken and broken, with one condition variable that Push, Break and Wake signal after releasing
 * the lock. Wait hands out at most one queued batch per call. The factory gives each caller a
 * forwarding handle, so many watchers may drive the same fake the test holds.
 */
#include "platform/win/os/fake_folder_watch.h"

#include <chrono>

namespace LM::win {
namespace {

// Lets the watcher own "its" watch while the test keeps the shared one.
class ForwardingWatch : public IFolderWatch {
 public:
  explicit ForwardingWatch(std::shared_ptr<FakeFolderWatch> target) : target_(std::move(target)) {}
  FolderWatchWait Wait(std::uint32_t timeoutMs, std::vector<FolderChange>& changes) override {
    return target_->Wait(timeoutMs, changes);
  }
  void Wake() override { target_->Wake(); }

 private:
  std::shared_ptr<FakeFolderWatch> target_;
};

}  // namespace

void FakeFolderWatch::Push(std::vector<FolderChange> changes) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(changes));
  }
  changed_.notify_all();
}

void FakeFolderWatch::Break() {
  {
    std::lock_guard lock(mutex_);
    broken_ = true;
  }
  changed_.notify_all();
}

bool FakeFolderWatch::Woken() const {
  std::lock_guard lock(mutex_);
  return woken_;
}

FolderWatchWait FakeFolderWatch::Wait(std::uint32_t timeoutMs,
                                      std::vector<FolderChange>& changes) {
  std::unique_lock lock(mutex_);
  const bool anything = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return woken_ || broken_ || !pending_.empty();
  });
  // Woken outranks broken and queued batches, and neither flag is ever cleared, so after Wake
  // every Wait returns kWoken at once.
  if (woken_) return FolderWatchWait::kWoken;
  if (broken_) return FolderWatchWait::kFailed;
  if (!anything) return FolderWatchWait::kQuiet;
  // Appends to what the caller already holds rather than replacing it; an empty pushed batch still
  // yields kChanges.
  changes.insert(changes.end(), pending_.front().begin(), pending_.front().end());
  pending_.pop_front();
  return FolderWatchWait::kChanges;
}

void FakeFolderWatch::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

FolderWatchFactory FakeFolderWatch::FactoryFor(std::shared_ptr<FakeFolderWatch> watch,
                                               FolderWatchFailure failure) {
  return [watch = std::move(watch), failure](const std::string&) {
    FolderWatchOpen open;
    if (watch) {
      open.watch = std::make_unique<ForwardingWatch>(watch);
    } else {
      open.failure = failure;
    }
    return open;
  };
}

}  // namespace LM::win
