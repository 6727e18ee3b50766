#pragma once
// The daily job's body: the version configuration refresh, the usage
// statistics post and the plug-in rule step, in that order, on the thread
// "AssistRunner". One cancel flag aborts whichever transfer is running and
// skips the steps still to come.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/platform_thread.h"

namespace LM::assist {

class AssistRunner : public base::PlatformThread::Delegate {
 public:
  AssistRunner() = default;
  ~AssistRunner() override = default;

  // The thread body. An exception from a step ends it and is logged.
  void ThreadMain() override;

  // From any thread: the running transfer ends and no further step starts.
  void RequestStop();
  // True once ThreadMain has returned; waits at most `bound`.
  bool WaitFinished(std::chrono::milliseconds bound);

  const std::atomic<bool>* cancel_flag() const { return &cancel_; }

 private:
  void RunSteps();

  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;
};

}  // namespace LM::assist
