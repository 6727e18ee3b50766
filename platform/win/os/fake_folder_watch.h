#pragma once
// A folder watch for tests: reports the changes it is handed, breaks down
// when told to, and is quiet otherwise. Shared so the test keeps a handle on
// the watch it gave away.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/win/os/folder_watch.h"

namespace LM::win {

class FakeFolderWatch : public IFolderWatch {
 public:
  // Any thread.
  void Push(std::vector<FolderChange> changes);
  void Break();
  bool Woken() const;

  FolderWatchWait Wait(std::uint32_t timeoutMs, std::vector<FolderChange>& changes) override;
  void Wake() override;

  // A factory that hands out `watch` (a fresh forwarding handle each time),
  // or fails with `failure` when `watch` is null.
  static FolderWatchFactory FactoryFor(std::shared_ptr<FakeFolderWatch> watch,
                                       FolderWatchFailure failure = FolderWatchFailure::kNoFolder);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<FolderChange>> pending_;
  bool woken_ = false;
  bool broken_ = false;
};

}  // namespace LM::win
