#include "viewer/view/off_window_work.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "viewer/view/tests/view_test_support.h"

namespace {

// A long write runs beside the window: the call comes back at once, a
// progress window shows while the write lasts, no second one starts
// meanwhile, and its end is told on the window's thread by a queued call
// (no loop of its own runs inside the command).
TEST(OffWindowWork, ReturnsAtOnceShowsProgressAndEndsOnTheWindowsThread) {
  view_test::AppGuard app;
  QWidget owner;
  LM::COffWindowWork work;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> worked{false};
  int ended = 0;
  bool endedOnWindowThread = false;
  ASSERT_TRUE(work.Start(
      [&] {
        released.wait();
        worked = true;
      },
      [&] {
        ++ended;
        endedOnWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      },
      L"Saving the picture...", &owner));
  EXPECT_TRUE(work.Busy());
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(work.Start([] {}, [] {}, L"", &owner)) << "one write at a time";

  ASSERT_TRUE(view_test::PumpUntil([&] { return work.Progress() != nullptr; }))
      << "no progress window while the work lasts";
  EXPECT_TRUE(work.Progress()->isVisible());
  EXPECT_EQ(work.Progress()->labelText(), QStringLiteral("Saving the picture..."));
  EXPECT_EQ(ended, 0);

  release.set_value();
  ASSERT_TRUE(view_test::PumpUntil([&] { return ended > 0; }));
  EXPECT_TRUE(worked);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(endedOnWindowThread);
  EXPECT_FALSE(work.Busy());
  EXPECT_EQ(work.Progress(), nullptr);
}

// Finish waits for the work and tells its end at once (the end of the
// program, tests); the end queued meanwhile is not told again.
TEST(OffWindowWork, FinishWaitsAndTellsTheEndOnce) {
  view_test::AppGuard app;
  LM::COffWindowWork work;
  int ended = 0;
  ASSERT_TRUE(work.Start([] {}, [&] { ++ended; }, L"Saving", nullptr));
  EXPECT_TRUE(work.Finish());
  EXPECT_EQ(ended, 1);
  view_test::PumpPending();
  EXPECT_EQ(work.Progress(), nullptr);
  EXPECT_FALSE(work.Finish()) << "nothing runs";
  EXPECT_EQ(ended, 1);
}

}  // namespace
