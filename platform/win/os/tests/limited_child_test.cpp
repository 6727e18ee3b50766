// The wall-time bound of a helper process ends a child that has stopped
// working, not one that a busy machine slows: a child still using the CPU
// at the bound is given more time, one that sleeps is killed at it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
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

}  // namespace
