/*
 * Decides whether the once-a-day job may run and, if so, starts it on a registry thread, keeping
 * its runner in a process-wide slot so a later stop can reach it. A start checks for a configured
 * server, compares the stored day with today's, writes today's day, stops any earlier job and only
 * then launches the new one. StopDailyAssist reads the slot under its mutex, signals the runner,
 * waits a bounded time and joins. The slot's mutex guards the runner and thread id that both
 * functions share.
 */
#include "assist/daily_assist.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "assist/assist_runner.h"
#include "assist/online_stats.h"
#include "assist/service_url.h"
#include "common/service_servers.h"
#include "common/user_config_paths.h"
#include "platform/base/logging.h"
#include "platform/base/thread_registry.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"

namespace LM::assist {
namespace {

// The section and key in the user ini that hold the day of the month of the last start, e.g. 17
// for the 17th.
constexpr const wchar_t* kSection = L"assist";
constexpr const wchar_t* kKey = L"upload";

// The current job; it stays after its thread ended, as the day's record.
struct Slot {
  std::mutex mutex;
  std::shared_ptr<AssistRunner> runner;
  // 0 means no job thread is known; StopDailyAssist resets it after a join, while the runner is
  // kept.
  base::ThreadRegistry::Id thread = 0;
};

Slot& CurrentJob() {
  // Never destroyed: the registry may call a job's stop request at exit.
  static Slot* slot = new Slot;
  return *slot;
}

// Only these three settings decide whether the job may run; if none is kSet, nothing starts.
bool AnyServerSet() {
  return UpdateServer().setting == ServerSetting::kSet ||
         ApiServer().setting == ServerSetting::kSet ||
         PluginServer().setting == ServerSetting::kSet;
}

}  // namespace

int UtcDayOfMonth(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // -1 lies outside 1 to 31 and marks a failed conversion.
  if (gmtime_r(&seconds, &utc) == nullptr) return -1;
  return utc.tm_mday;
}

DailyStart StartDailyAssist(const UtcClock& now) {
  if (!AnyServerSet()) {
    LogOnce("DailyAssist", "No online server is set: the daily job does not run");
    // Reads the settings so each unset one is logged once.
    ServiceUrl("UpdateServer", UpdateServer(), "");
    ServiceUrl("ApiServer", ApiServer(), "");
    return DailyStart::kNoServer;
  }
  const std::wstring path = OnlineStats::UserIniPath();
  const int today = UtcDayOfMonth(now());
  win::CIniFile ini(path);
  // -1 is the default when the key is missing, e.g. on a first run; a stored 14 with today 15 goes
  // on to record 15.
  if (ini.GetInt(kSection, kKey, -1) == today) {
    LOG(INFO) << "The daily job already ran today";
    return DailyStart::kAlreadyRan;
  }
  // Recorded before the job runs, so a job that fails still counts as today's.
  EnsureFolder(UserSettingsFolderPath());
  // An empty path (no user settings folder) counts as a failed write, so the job never runs
  // without a place to store its day.
  const DWORD written = path.empty() ? win::ERROR_PATH_NOT_FOUND
                                     : ini.WriteString(kSection, kKey, std::to_wstring(today));
  if (written != win::ERROR_SUCCESS) {
    LOG(WARNING) << "The daily job's day cannot be stored in " << path << " (error " << written
                 << "): the job does not run";
    return DailyStart::kDayNotStored;
  }

  // Stops and joins an earlier job before its runner is replaced, and does so before the lock is
  // taken, because StopDailyAssist locks the same non-recursive mutex.
  StopDailyAssist();
  auto runner = std::make_shared<AssistRunner>();
  Slot& slot = CurrentJob();
  std::lock_guard lock(slot.mutex);
  slot.runner = runner;
  // Each lambda holds its own shared_ptr, so the runner lives as long as the registry keeps them,
  // even after the slot is replaced; the second lambda is the stop request the registry may call
  // at exit.
  slot.thread = base::ThreadRegistry::Start(
      "AssistRunner", [runner] { runner->ThreadMain(); }, [runner] { runner->RequestStop(); });
  // The runner stays in the slot with thread 0, which StopDailyAssist treats as nothing to stop.
  if (slot.thread == 0) {
    LOG(WARNING) << "No thread for the daily job";
    return DailyStart::kNoThread;
  }
  LOG(INFO) << "Daily job started";
  return DailyStart::kStarted;
}

bool StartDailyAssist() {
  // The result is dropped because every outcome of the gate is already logged inside.
  StartDailyAssist([] { return std::chrono::system_clock::now(); });
  return true;
}

bool StopDailyAssist(std::chrono::milliseconds bound) {
  Slot& slot = CurrentJob();
  // Copied under the lock and then released, so the bounded wait below never holds the mutex that
  // a starting job needs.
  std::shared_ptr<AssistRunner> runner;
  base::ThreadRegistry::Id thread = 0;
  {
    std::lock_guard lock(slot.mutex);
    runner = slot.runner;
    thread = slot.thread;
  }
  if (!runner || thread == 0) return true;
  runner->RequestStop();
  // On time-out the thread id stays in the slot, so a later call can still try to join it.
  if (!runner->WaitFinished(bound)) {
    LOG(WARNING) << "The daily job is still ending; it is joined at exit";
    return false;
  }
  base::ThreadRegistry::Join(thread);
  std::lock_guard lock(slot.mutex);
  // Clears the id only if no new job replaced it during the wait; the runner is kept as the day's
  // record.
  if (slot.thread == thread) slot.thread = 0;
  return true;
}

}  // namespace LM::assist
