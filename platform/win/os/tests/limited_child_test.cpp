// The wall-time bound of a helper process ends a child that has stopped
// working, not one that a busy machine slows: a child still using the CPU
// at the bound is given more time, up to four bounds, one that sleeps is
// killed at it. A cancel ends a child at once, also one that could get no
// event to wake the wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/os/limited_child.h"

namespace {

using LM::win::ChildEnd;
using LM::win::RunLimitedChild;
using namespace std::chrono_literals;

TEST(LimitedChildTest, AWorkingChildOutlivesTheBoundAndASleepingOneDoesNot) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    ChildEnd end;
  };
  const Case cases[] = {
      // Busy for three seconds of the clock against a bound of one.
      {"working", {"-c", "import time\nend = time.monotonic() + 3\nwhile time.monotonic() < end: pass"},
       ChildEnd::kExited},
      // Busy for far longer than four bounds: the bound's ceiling ends it.
      {"working past four bounds",
       {"-c", "import time\nend = time.monotonic() + 40\nwhile time.monotonic() < end: pass"},
       ChildEnd::kTimedOut},
      {"sleeping", {"-c", "import time\ntime.sleep(600)"}, ChildEnd::kTimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    const LM::win::ChildOutcome outcome = RunLimitedChild("/usr/bin/python3", c.command, -1, -1, 1s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.end, c.end) << "code " << outcome.code;
    if (c.end == ChildEnd::kExited) {
      EXPECT_EQ(outcome.code, 0);
    }
    // Four bounds at most, whatever the child does; only a hang fails here.
    EXPECT_LT(took, 60s);
  }
}

// A child that works past four bounds on a processor it shares with three
// busy siblings spent most of its time waiting for that processor: the
// machine kept it, not its picture, and the outcome says so.
TEST(LimitedChildTest, AChildKeptFromItsProcessorIsTheMachinesFault) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  std::atomic<bool> stop{false};
  std::vector<std::thread> siblings;
  for (int i = 0; i < 3; ++i) {
    siblings.emplace_back([&stop, cpu] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  const LM::win::ChildOutcome outcome = RunLimitedChild(
      "/usr/bin/taskset",
      {"-c", std::to_string(cpu), "/usr/bin/python3", "-c",
       "import time\nend = time.monotonic() + 40\nwhile time.monotonic() < end: pass"},
      -1, -1, 1s);
  stop = true;
  for (std::thread& t : siblings) t.join();
  EXPECT_EQ(outcome.end, ChildEnd::kTimedOut);
  EXPECT_TRUE(outcome.machineBusy);
}

// With the descriptors spent when the cancel was made, it has no event to
// wake the wait: the wait still sees it at once, not at the wall bound.
TEST(LimitedChildTest, ACancelWithoutItsEventIsSeenAtOnce) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit spent = limit;
  spent.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &spent), 0);
  auto cancel = std::make_unique<LM::win::ChildCancel>();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_EQ(cancel->fd(), -1);

  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(200ms);
    cancel->Cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  const LM::win::ChildOutcome outcome =
      RunLimitedChild("/bin/sleep", {"600"}, -1, -1, 2min, cancel.get());
  const auto took = std::chrono::steady_clock::now() - started;
  canceller.join();
  EXPECT_EQ(outcome.end, ChildEnd::kCancelled);
  // The bound only tells the cancel from the wall time.
  EXPECT_LT(took, 1min);
}

}  // namespace
