#include "platform/peek/peek_bounds.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>

namespace LM {

namespace {

// What starting the program takes before main, kept out of its time.
constexpr long kStartMilliseconds = 200;

void RefuseOnTimeOut(int) {
  static const char kText[] = "Lumopeek: refused: no preview within its time\n";
  // Only calls safe in a signal handler.
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(1);
}

// Of StartPeekDeadline, on the steady clock; 0 for none.
std::atomic<std::int64_t> g_peekDeadlineNanoseconds{0};

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool BoundPeekProcess(std::uint64_t addressSpaceBytes, int wallMilliseconds) {
  // Every thread's own arena would reserve 64 MiB of address space.
  ::mallopt(M_ARENA_MAX, 1);
  bool bounded = true;
  rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0) {
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > addressSpaceBytes) {
      limit.rlim_cur = addressSpaceBytes;
      if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur) {
        limit.rlim_cur = limit.rlim_max;
      }
      bounded = ::setrlimit(RLIMIT_AS, &limit) == 0 && bounded;
    }
  } else {
    bounded = false;
  }
  struct sigaction action {};
  action.sa_handler = RefuseOnTimeOut;
  sigemptyset(&action.sa_mask);
  bounded = ::sigaction(SIGALRM, &action, nullptr) == 0 && bounded;
  // Loading the program and its libraries before main took part of the time.
  const long left = wallMilliseconds > 2 * kStartMilliseconds ? wallMilliseconds - kStartMilliseconds
                                                              : wallMilliseconds;
  itimerval timer {};
  timer.it_value.tv_sec = left / 1000;
  timer.it_value.tv_usec = (left % 1000) * 1000;
  return ::setitimer(ITIMER_REAL, &timer, nullptr) == 0 && bounded;
}

void StartPeekDeadline(int wallMilliseconds) {
  g_peekDeadlineNanoseconds = SteadyNanoseconds() + std::int64_t{wallMilliseconds} * 1000000;
}

std::optional<long> PeekMillisecondsLeft() {
  if (const std::int64_t deadline = g_peekDeadlineNanoseconds; deadline != 0) {
    return static_cast<long>(std::max<std::int64_t>(0, deadline - SteadyNanoseconds()) / 1000000);
  }
  itimerval timer {};
  if (::getitimer(ITIMER_REAL, &timer) != 0) return std::nullopt;
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) return std::nullopt;
  return static_cast<long>(timer.it_value.tv_sec) * 1000 + timer.it_value.tv_usec / 1000;
}

void DisarmPeekTimer() {
  g_peekDeadlineNanoseconds = 0;
  itimerval off {};
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

}  // namespace LM
