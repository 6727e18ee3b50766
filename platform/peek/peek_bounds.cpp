#include "platform/peek/peek_bounds.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace LM {

namespace {

// Where a bound's refusal is written: standard error as it was when the
// bounds were set, which a reader's quiet spell (standard error sent to
// /dev/null while Qt's readers run) does not take away.
std::atomic<int> g_refusalFd{STDERR_FILENO};

void RefuseOnProcessorTime(int) {
  // Only calls safe in a signal handler.
  (void)!::write(g_refusalFd.load(), kPeekNoTimeRefusal, sizeof kPeekNoTimeRefusal - 1);
  ::_exit(1);
}

void RefuseOnClockTime(int) {
  (void)!::write(g_refusalFd.load(), kPeekMachineBusyRefusal, sizeof kPeekMachineBusyRefusal - 1);
  ::_exit(1);
}

// Of StartPeekDeadline, on the process's processor clock; 0 for none.
std::atomic<std::int64_t> g_peekDeadlineNanoseconds{0};

bool Arm(int which, long milliseconds) {
  itimerval timer {};
  milliseconds = std::max(milliseconds, 1L);
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  return ::setitimer(which, &timer, nullptr) == 0;
}

bool Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

std::int64_t PeekCpuNanoseconds() {
  timespec used {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<std::int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

bool BoundPeekProcess(std::uint64_t addressSpaceBytes, int cpuMilliseconds, int wallMilliseconds) {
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
  if (const int own = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); own >= 0) g_refusalFd = own;
  bounded = Handle(SIGPROF, RefuseOnProcessorTime) && bounded;
  bounded = Handle(SIGALRM, RefuseOnClockTime) && bounded;
  // Loading the program and its libraries before main took part of the
  // processor time: it counts, as the file manager waited for it too.
  const long used = static_cast<long>(PeekCpuNanoseconds() / 1000000);
  bounded = Arm(ITIMER_PROF, cpuMilliseconds - used) && bounded;
  return Arm(ITIMER_REAL, wallMilliseconds) && bounded;
}

void StartPeekDeadline(int cpuMilliseconds) {
  g_peekDeadlineNanoseconds = PeekCpuNanoseconds() + std::int64_t{cpuMilliseconds} * 1000000;
}

std::optional<long> PeekMillisecondsLeft() {
  if (const std::int64_t deadline = g_peekDeadlineNanoseconds; deadline != 0) {
    return static_cast<long>(std::max<std::int64_t>(0, deadline - PeekCpuNanoseconds()) / 1000000);
  }
  itimerval timer {};
  if (::getitimer(ITIMER_PROF, &timer) != 0) return std::nullopt;
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) return std::nullopt;
  return static_cast<long>(timer.it_value.tv_sec) * 1000 + timer.it_value.tv_usec / 1000;
}

void DisarmPeekTimer() {
  g_peekDeadlineNanoseconds = 0;
  itimerval off {};
  ::setitimer(ITIMER_PROF, &off, nullptr);
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

}  // namespace LM
