#include "assist/assist_runner.h"

#include <exception>

#include "assist/config_version.h"
#include "assist/online_stats.h"
#include "assist/run_plugin_rules_step.h"
#include "platform/base/logging.h"

namespace LM::assist {

void AssistRunner::ThreadMain() {
  base::PlatformThread::SetName("AssistRunner");
  try {
    RunSteps();
  } catch (const std::exception& error) {
    LOG(WARNING) << "Daily job ended by an exception: " << error.what();
  }
  LOG(INFO) << "Daily job finished" << (cancel_ ? " (stopped)" : "");
  std::lock_guard lock(mutex_);
  finished_ = true;
  finished_cv_.notify_all();
}

void AssistRunner::RunSteps() {
  // A failed refresh reports by its result and does not keep the post from
  // running.
  ConfigVersion::GetInstance()->Update(&cancel_);
  if (cancel_) return;
  OnlineStats().Post(&cancel_);
  if (cancel_) return;
  RunPluginRulesStep(&cancel_);
}

void AssistRunner::RequestStop() { cancel_ = true; }

bool AssistRunner::WaitFinished(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return finished_cv_.wait_for(lock, bound, [this] { return finished_; });
}

}  // namespace LM::assist
