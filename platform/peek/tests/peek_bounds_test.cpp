// The thumbnailer's time bound ends it with its refusal on standard error,
// also while a reader has standard error sent nowhere: a file manager that
// records the refusal must get it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/peek/peek_bounds.h"

namespace {

TEST(PeekBounds, TheRefusalReachesStandardErrorWhileItIsSentNowhere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!LM::BoundPeekProcess(std::uint64_t{8} << 30, 50, 60000)) std::_Exit(100);
        // As Qt's readers run: standard error goes to /dev/null.
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nowhere, STDERR_FILENO);
        volatile unsigned long spun = 0;
        for (;;) spun = spun + 1;
      },
      testing::ExitedWithCode(1), "no preview within its time");
}

}  // namespace
