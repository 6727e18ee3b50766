#pragma once
// The once-a-day background job. The day of the month (UTC) of its last
// start is kept in the user ini, section "assist", key "upload"; a start on
// another day records today first and then runs the job (assist_runner.h)
// on its own thread. Without any online server set nothing is recorded or
// started.

#include <chrono>
#include <functional>

namespace LM::assist {

using UtcClock = std::function<std::chrono::system_clock::time_point()>;

enum class DailyStart {
  kStarted,
  kAlreadyRan,    // "upload" holds today's day
  kNoServer,      // no UpdateServer, ApiServer or PluginServer
  kDayNotStored,  // the user ini could not take the day: no run, or it would run on every start
  kNoThread,
};

// The day gate and start, reading the time from `now`. Returns at once.
DailyStart StartDailyAssist(const UtcClock& now);
// The same with the system clock; always true, as the start-up expects.
bool StartDailyAssist();

// Asks a running job to stop (its transfer is aborted) and waits up to
// `bound` for its thread. True when no job thread is left; a job that did
// not end in time is joined at process exit instead.
bool StopDailyAssist(std::chrono::milliseconds bound = std::chrono::seconds(2));

// The day of the month, 1 to 31, of `time` in UTC.
int UtcDayOfMonth(std::chrono::system_clock::time_point time);

}  // namespace LM::assist
