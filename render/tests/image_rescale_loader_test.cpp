#include "render/views/image_rescale_loader.h"

#include <FreeImagePlus.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/ui/window_api.h"
#include "render/tests/qt_app_fixture.h"
#include "render/views/zoom_levels.h"

namespace LM {
namespace {

using Report = ImageRescaleLoader::JobReport;

std::unique_ptr<fipImage> Picture(unsigned width, unsigned height) {
  auto picture = std::make_unique<fipImage>(FIT_BITMAP, width, height, 24);
  return picture;
}

// Collects the worker's job reports; a gate lets a test hold the worker
// after a job while it changes the queue.
class JobWatcher {
 public:
  explicit JobWatcher(ImageRescaleLoader& loader) : loader_(loader) {
    loader.SetJobDoneHook([this](const Report& report) {
      std::unique_lock lock(mutex_);
      reports_.push_back(report);
      changed_.notify_all();
      changed_.wait(lock, [this] { return !gateClosed_; });
    });
  }

  // The hook must not outlive the watcher.
  ~JobWatcher() {
    OpenGate();
    loader_.Shutdown();
  }

  // Waits (with a generous bound) until n jobs have been reported.
  std::vector<Report> WaitFor(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reports_.size() >= n; });
    return reports_;
  }
  void CloseGate() {
    std::lock_guard lock(mutex_);
    gateClosed_ = true;
  }
  void OpenGate() {
    std::lock_guard lock(mutex_);
    gateClosed_ = false;
    changed_.notify_all();
  }

 private:
  ImageRescaleLoader& loader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  bool gateClosed_ = false;
};

std::vector<int> Levels(const std::vector<Report>& reports) {
  std::vector<int> levels;
  for (const Report& r : reports) levels.push_back(r.level);
  return levels;
}

const std::wstring kPath = L"/pictures/a.png";

TEST(ImageRescaleLoaderTest, CopiesHaveTheLevelsSizeAndSuitOnlyLargerDestinations) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  loader.SetSource(Picture(1000, 800), kPath);
  for (int level : {16, 17, 18}) loader.Request(level, 17, kPath);
  ASSERT_EQ(watcher.WaitFor(3).size(), 3u);

  const struct {
    int level, width, height;
  } expected[] = {{16, 1000, 800}, {17, 1100, 880}, {18, 1200, 960}};
  for (const auto& e : expected) {
    auto copy = loader.GetScaledImage(e.level, kPath);
    ASSERT_NE(copy, nullptr) << e.level;
    EXPECT_EQ(copy->getWidth(), static_cast<unsigned>(e.width));
    EXPECT_EQ(copy->getHeight(), static_cast<unsigned>(e.height));
  }
  EXPECT_EQ(loader.GetScaledImage(17, L"/pictures/other.png"), nullptr);
  EXPECT_EQ(loader.GetScaledImage(19, kPath), nullptr);

  // The 1100 x 880 copy may be shrunk onto the screen, never enlarged.
  EXPECT_NE(loader.GetScaledImageFor(17, kPath, RECT{0, 0, 1100, 880}), nullptr);
  EXPECT_NE(loader.GetScaledImageFor(17, kPath, RECT{0, 0, 800, 600}), nullptr);
  EXPECT_EQ(loader.GetScaledImageFor(17, kPath, RECT{0, 0, 1200, 960}), nullptr);
  // A zoom without a table match hands level 0: its 5% copy must not be shown.
  loader.Request(0, 0, kPath);
  watcher.WaitFor(4);
  EXPECT_NE(loader.GetScaledImage(0, kPath), nullptr);
  EXPECT_EQ(loader.GetScaledImageFor(0, kPath, RECT{0, 0, 1620, 1296}), nullptr);
}

TEST(ImageRescaleLoaderTest, LevelOnScreenFirstThenHighest) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  loader.SetSource(Picture(200, 100), kPath);
  watcher.CloseGate();
  loader.Request(5, 5, kPath);
  watcher.WaitFor(1);  // the worker now waits after its first job
  for (int level : {20, 30, 7, 10}) loader.Request(level, 7, kPath);
  watcher.OpenGate();
  EXPECT_EQ(Levels(watcher.WaitFor(5)), (std::vector<int>{5, 7, 30, 20, 10}));
}

TEST(ImageRescaleLoaderTest, ReadyNoticeGoesOnlyForTheLevelOnScreen) {
  render_test::EnsureCoreApp();
  QObject window;
  HWND hwnd = RegisterWindow(&window);
  std::vector<WPARAM> paints;
  SetWindowMessageHandler(hwnd, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_PAINT && l == 0) paints.push_back(w);
    return 0;
  });

  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  loader.SetTargetWindow(hwnd);
  loader.SetSource(Picture(100, 80), kPath);
  for (int level : {16, 17, 18}) loader.Request(level, 17, kPath);
  auto reports = watcher.WaitFor(3);
  for (const Report& r : reports) {
    EXPECT_TRUE(r.scaled);
    EXPECT_EQ(r.noticePosted, r.level == 17) << r.level;
  }
  QDeadlineTimer deadline(10000);
  while (paints.empty() && !deadline.hasExpired()) QCoreApplication::processEvents();
  EXPECT_EQ(paints, std::vector<WPARAM>{17});

  // A target window that is gone gets nothing, and nothing breaks.
  auto gone = std::make_unique<QObject>();
  HWND goneHandle = RegisterWindow(gone.get());
  gone.reset();
  loader.SetTargetWindow(goneHandle);
  loader.Request(19, 19, kPath);
  reports = watcher.WaitFor(4);
  EXPECT_EQ(reports.back().level, 19);
  EXPECT_FALSE(reports.back().noticePosted);
}

TEST(ImageRescaleLoaderTest, PruneClearAndReleaseDropJobs) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  // Nothing is queued without a source, and levels outside the table are refused.
  loader.Request(3, 3, kPath);
  EXPECT_TRUE(loader.QueuedLevels().empty());
  const std::uint64_t ticket = loader.SetSource(Picture(64, 64), kPath);
  loader.Request(-1, 0, kPath);
  loader.Request(42, 0, kPath);
  EXPECT_TRUE(loader.QueuedLevels().empty());

  watcher.CloseGate();
  loader.Request(41, 41, kPath);
  watcher.WaitFor(1);
  for (int level : {10, 11, 12, 13}) loader.Request(level, 41, kPath);
  loader.Prune(12);
  EXPECT_EQ(loader.QueuedLevels(), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(loader.GetScaledImage(41, kPath), nullptr);  // pruned although done
  loader.Prune(30);  // the rest goes while still queued
  EXPECT_TRUE(loader.QueuedLevels().empty());
  // The lowest level off screen is the last the worker would take, so once it
  // is reported, any pruned job that was still worked on would be too.
  loader.Request(0, 40, kPath);
  watcher.OpenGate();
  EXPECT_EQ(Levels(watcher.WaitFor(2)), (std::vector<int>{41, 0}));

  loader.Clear();
  EXPECT_EQ(loader.GetScaledImage(0, kPath), nullptr);

  // A picture released after another took its place leaves that one alone.
  loader.SetSource(Picture(32, 32), L"/pictures/b.png");
  loader.ReleaseSource(ticket);
  EXPECT_TRUE(loader.HasSource());
}

// The picture a view lets go of (it leaves the picture, or a turn replaces
// it) and the copies made of it are freed by the worker, not by the
// window's thread that drops them: unmapping a camera photo and its copies
// held the window a tenth of a second and more.
TEST(ImageRescaleLoaderTest, APictureLetGoIsFreedOnTheWorker) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::thread::id> freedOn;
  const auto picture = [&](unsigned side) {
    return std::shared_ptr<const fipImage>(Picture(side, side).release(), [&](const fipImage* gone) {
      delete gone;
      std::lock_guard hold(lock);
      freedOn.push_back(std::this_thread::get_id());
      changed.notify_all();
    });
  };
  const auto waitFreed = [&](std::size_t count) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return freedOn.size() >= count; });
  };
  const std::uint64_t first = loader.SetSource(picture(64), kPath);
  loader.Request(20, 20, kPath);
  watcher.WaitFor(1);
  ASSERT_NE(loader.GetScaledImage(20, kPath), nullptr);
  // Replaced by another picture, then that one released.
  const std::uint64_t second = loader.SetSource(picture(48), L"/pictures/b.png");
  EXPECT_NE(first, second);
  ASSERT_TRUE(waitFreed(1));
  loader.ReleaseSource(second);
  ASSERT_TRUE(waitFreed(2));
  std::lock_guard hold(lock);
  for (const std::thread::id& thread : freedOn) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(ImageRescaleLoaderTest, CopyBeyondPixelBudgetCountsAsFailedRescale) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  // 2000 x 1100 at 4x is 8000 x 4400 pixels, more than one copy may hold;
  // the copy budget, which would not even queue it, is lifted.
  loader.SetCopyBudget(0);
  loader.SetSource(Picture(2000, 1100), kPath);
  loader.Request(29, 29, kPath);
  auto reports = watcher.WaitFor(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].scaled);
  EXPECT_EQ(loader.GetScaledImage(29, kPath), nullptr);
  EXPECT_EQ(loader.QueuedLevels(), std::vector<int>{29});  // done, not asked again
}

// Copies of one picture hold at most the budget together: a copy beyond it
// is never made, and the one farthest from the level shown gives way.
TEST(ImageRescaleLoaderTest, CopiesStayWithinTheBudgetNearestTheLevelShown) {
  ImageRescaleLoader loader;
  JobWatcher watcher(loader);
  loader.SetCopyBudget(2'000'000);
  loader.SetSource(Picture(1000, 1000), kPath);
  loader.Request(23, 16, kPath);  // 2000 x 2000 alone is beyond the budget
  loader.Request(16, 16, kPath);  // 1000 x 1000
  loader.Request(15, 16, kPath);  // 949 x 949 (0.95 as a float)
  loader.Request(17, 16, kPath);  // 1100 x 1100: as far as 15, and larger
  EXPECT_EQ(loader.QueuedLevels(), (std::vector<int>{15, 16}));
  EXPECT_LE(loader.QueuedPixels(), 2'000'000u);
  watcher.WaitFor(2);

  // The nearest ready copy that is large enough serves a destination.
  const auto at = [&](LONG side) {
    auto copy = loader.NearestScaledImageFor(kPath, RECT{0, 0, side, side});
    return copy ? static_cast<int>(copy->getWidth()) : 0;
  };
  EXPECT_EQ(at(900), 949);
  EXPECT_EQ(at(990), 1000);
  EXPECT_EQ(at(1200), 0);
  EXPECT_EQ(loader.NearestScaledImageFor(L"/pictures/other.png", RECT{0, 0, 900, 900}), nullptr);

  // The level shown moves on: the copy farthest from it goes.
  loader.Request(14, 14, kPath);  // 900 x 900
  EXPECT_EQ(loader.QueuedLevels(), (std::vector<int>{14, 15}));
}

TEST(ImageRescaleLoaderTest, ShutdownJoinsAndALaterRequestRestarts) {
  ImageRescaleLoader loader;
  EXPECT_FALSE(loader.IsWorkerRunning());
  loader.SetTargetWindow(reinterpret_cast<HWND>(0x1));
  loader.SetSource(Picture(10, 10), kPath);
  loader.Request(16, 16, kPath);
  EXPECT_TRUE(loader.IsWorkerRunning());
  loader.Shutdown();
  EXPECT_FALSE(loader.IsWorkerRunning());
  EXPECT_FALSE(loader.HasSource());
  EXPECT_EQ(loader.TargetWindow(), nullptr);

  JobWatcher watcher(loader);
  loader.SetSource(Picture(10, 10), kPath);
  loader.Request(16, 16, kPath);
  EXPECT_EQ(watcher.WaitFor(1).size(), 1u);
}

}  // namespace
}  // namespace LM

namespace LM {
namespace {

// The zoom steps as the view asks for them: the neighbours of the first
// level, then the next level in the direction of travel and a prune.
// Each step waits for the worker before its prune, so every copy asked for
// is made and the prune sees them all finished.
void Step(ImageRescaleLoader& loader, int level, bool in, bool first) {
  const auto settle = [&] {
    for (int i = 0; i < 1000 && !loader.PendingLevels().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(loader.PendingLevels().empty());
  };
  if (first) {
    for (int i = level - 1; i <= level + 1; ++i) loader.Request(i, level, kPath);
    settle();
    return;
  }
  loader.Request(in ? level + 1 : level - 1, level, kPath);
  settle();
  loader.Prune(level);
}

std::uint64_t CopyPixels(unsigned side, int level) {
  const auto scaled = static_cast<std::uint64_t>(side * ZoomLevelTable[level]);
  return scaled * scaled;
}

// After ten steps in and ten out, the loader holds the copy of the level on
// screen and at most the one it is moving towards, not one per level passed;
// with a copy budget (twice a small screen here), never more than it either.
TEST(ImageRescaleLoaderTest, ZoomingInAndOutHoldsTheCopyShownAndOneAhead) {
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{2} * 300 * 300}) {
    SCOPED_TRACE(budget);
    ImageRescaleLoader loader;
    JobWatcher watcher(loader);
    loader.SetCopyBudget(budget);
    loader.SetSource(Picture(400, 400), kPath);
    int level = 10;
    Step(loader, level, true, true);
    for (const bool in : {true, false}) {
      for (int i = 0; i < 10; ++i) {
        level += in ? 1 : -1;
        Step(loader, level, in, false);
        SCOPED_TRACE(level);
        const std::uint64_t bound =
            CopyPixels(400, level) + CopyPixels(400, in ? level + 1 : level - 1);
        EXPECT_LE(loader.HeldCopies(), 2) << ::testing::PrintToString(loader.QueuedLevels());
        EXPECT_LE(loader.HeldPixels(), bound);
        if (budget != 0) {
          EXPECT_LE(loader.HeldPixels(), budget);
          EXPECT_LE(loader.QueuedPixels(), budget);
        }
        // Past the turn, each level shown was the one made ahead (a budget
        // that holds less than two copies makes only every other one).
        if (i > 0 && budget == 0) {
          EXPECT_NE(loader.GetScaledImage(level, kPath), nullptr);
        }
      }
    }
    EXPECT_EQ(level, 10);
    // Stepping out, the copy ahead is the level below.
    EXPECT_EQ(loader.QueuedLevels(), (std::vector<int>{9, 10}));
  }
}

}  // namespace
}  // namespace LM
