// A decode helper's picture that nobody wants any more: cancelling ends the
// helper at once, from another thread, and a helper is not started at all
// once its decode was cancelled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/os/limited_child.h"
#include "render/decode/isolated_decoder.h"

namespace {

namespace fs = std::filesystem;
using LM::ImageFailure;

TEST(HelperCancelTest, ACancelledDecodeEndsItsHelperAtOnce) {
  const fs::path folder = fs::path(::testing::TempDir()) / "helper_cancel";
  fs::create_directories(folder);
  // A helper that would sleep for an hour, well within a wall time of ten
  // minutes: only the cancel ends it.
  const fs::path sleeper = folder / "sleep.sh";
  {
    std::ofstream out(sleeper);
    out << "#!/bin/sh\nexec '" << LUMO_DECODE_HELPER_STUB << "' sleep \"$@\"\n";
  }
  fs::permissions(sleeper, fs::perms::owner_all);
  const fs::path input = folder / "input.jxr";
  std::ofstream(input) << "not looked at";
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LM::DecodeHelper helper;
  helper.limits.wallTime = std::chrono::minutes(10);

  for (const bool cancelFirst : {false, true}) {
    LM::win::ChildCancel cancel;
    if (cancelFirst) cancel.Cancel();
    // Cancelled first, no helper is started: none is there to start, and
    // trying would fail the decode with another reason.
    helper.program = cancelFirst ? (folder / "not-there").string() : sleeper.string();
    std::thread canceller([&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cancel.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    LM::IsolatedDecode result;
    {
      const LM::HelperCancelScope scope(cancel);
      result = LM::DecodeInHelper(fd, FIF_JXR, false, helper);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    std::printf("cancelled %s: the decode returned in %.1f ms\n", cancelFirst ? "first" : "while running",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_EQ(result.failure, ImageFailure::kCancelled) << cancelFirst;
    EXPECT_EQ(result.bitmap, nullptr);
    // The bound only tells a cancel from the wall time.
    EXPECT_LT(took, std::chrono::minutes(1)) << cancelFirst;
  }
  // Outside the scope nothing is tied to the cancel.
  EXPECT_EQ(LM::HelperCancelScope::Current(), nullptr);
  ::close(fd);
  fs::remove_all(folder);
}

}  // namespace
