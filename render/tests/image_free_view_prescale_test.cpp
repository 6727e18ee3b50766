#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/win/ui/device_context.h"

#include "render/views/image_free_view.h"
#include "render/views/image_rescale_loader.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using lumo::test::MakePicture;
using lumo::test::SaveAndUnload;

class FreeViewPrescaleTest : public ::testing::Test {
 protected:
  // The level policy is seen without the copy budget; the budget's own
  // test sets one.
  void SetUp() override { Loader().SetCopyBudget(0); }
  void TearDown() override {
    Loader().Shutdown();
    Loader().SetCopyBudget(DefaultCopyBudget());
  }
  static ImageRescaleLoader& Loader() { return ImageRescaleLoader::Instance(); }

  std::wstring Picture(const char* name, int width, int height) {
    const auto path = dir_.path() / name;
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(width, height, 24, lumo::test::Distinct), path));
    return path.wstring();
  }

  // One-pixel black and white columns: any filtered copy turns them grey,
  // while the picture itself drawn to any size shows only black and white.
  std::wstring Stripes(const char* name, int width, int height) {
    const auto path = dir_.path() / name;
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(width, height, 24, [](int x, int) {
                                return x % 2 ? QColor(Qt::white) : QColor(Qt::black);
                              }),
                              path));
    return path.wstring();
  }

  static void WaitForCopies() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Loader().PendingLevels().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Loader().PendingLevels().empty());
  }

  // Grey pixels drawn into the destination: a filtered copy was shown.
  static int GreyPixels(CImageFreeView& view, const RECT& destination) {
    QImage target(destination.right, destination.bottom, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    {
      CDeviceContext dc(target);
      EXPECT_TRUE(view.Draw(&dc, &destination, &destination, false, 0, false));
    }
    int grey = 0;
    for (int y = destination.top; y < destination.bottom; ++y) {
      for (int x = destination.left; x < destination.right; ++x) {
        const QColor c = target.pixelColor(x, y);
        if (c != QColor(Qt::black) && c != QColor(Qt::white)) ++grey;
      }
    }
    return grey;
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(FreeViewPrescaleTest, FirstZoomQueuesNeighboursThenOneLevelAtATime) {
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Picture("a.png", 40, 30), 6));
  view.SetZoomLevel(17, true);
  EXPECT_TRUE(Loader().HasSource());
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{16, 17, 18}));
  view.SetZoomLevel(18, true);
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{17, 18, 19}));
  EXPECT_EQ(Loader().CurrentLevel(), 18);
  view.SetZoomLevel(17, false);
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{16, 17, 18}));

  // A rotation keeps the unturned picture's jobs until the turned picture
  // is in (it is made in the background); then they start over for it at
  // the level shown.
  ASSERT_TRUE(view.RotateLeft());
  EXPECT_EQ(view.GetWidth(), 30);
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{16, 17, 18}));
  ASSERT_NE(view.CurrentBitmap(), nullptr);
  EXPECT_EQ(FreeImage_GetWidth(view.CurrentBitmap()), 30u);
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{16, 17, 18}));
  view.SetZoomLevel(16, false);
  // The level shown when the turned picture came in may be made already.
  const std::vector<int> queued = Loader().QueuedLevels();
  EXPECT_TRUE(queued == (std::vector<int>{15, 16, 17}) || queued == (std::vector<int>{15, 16}))
      << ::testing::PrintToString(queued);
}

TEST_F(FreeViewPrescaleTest, AnimationsAndHeaderOnlyPicturesStayOut) {
  const auto gif = dir_.path() / "anim.gif";
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_GIF, gif, {4, 4}, {50, 50}));
  CImageFreeView animated;
  ASSERT_TRUE(animated.Load(gif.wstring(), 6));
  animated.SetZoomLevel(16, true);
  EXPECT_FALSE(Loader().HasSource());

  CImageFreeView header;
  ASSERT_TRUE(header.Load(Picture("h.png", 8, 8), FIF_LOAD_NOPIXELS));
  header.SetZoomLevel(16, true);
  EXPECT_FALSE(Loader().HasSource());
}

// Pictures of 0x80000 pixels or more get copies up to level 25 only; from
// level 27 on each step asks for 25 again and drops it at once.
TEST_F(FreeViewPrescaleTest, LargePicturesStopAtLevel25) {
  struct Step {
    int level;
    bool zoomingIn;
    std::vector<int> queued;
  };
  const struct {
    const char* name;
    int width, height;
    std::vector<Step> steps;
  } cases[] = {
      {"large.png", 1024, 512,
       {{25, true, {24, 25}}, {26, true, {25}}, {27, true, {}}, {28, true, {}}}},
      {"small.png", 1024, 511, {{25, true, {24, 25, 26}}, {26, true, {25, 26, 27}}}},
      {"top.png", 16, 16, {{41, true, {40, 41}}, {41, true, {40, 41}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Picture(c.name, c.width, c.height), 6));
    for (const Step& step : c.steps) {
      view.SetZoomLevel(step.level, step.zoomingIn);
      EXPECT_EQ(Loader().QueuedLevels(), step.queued) << step.level;
    }
    // The last step asked again (and so named its level as the one shown).
    EXPECT_EQ(Loader().CurrentLevel(), c.steps.back().level);
  }
}

// A copy stands in for the picture only when it is at least as large as
// the destination: a zoom with no table match hands level 0, whose 5% copy
// would otherwise be shown enlarged.
TEST_F(FreeViewPrescaleTest, DrawnFromACopyOnlyWhenItSuits) {
  CImageFreeView half;
  ASSERT_TRUE(half.Load(Stripes("half.png", 64, 48), 6));
  half.SetZoomLevel(8, true);  // 0.5, exact
  WaitForCopies();
  EXPECT_GT(GreyPixels(half, RECT{0, 0, 32, 24}), 0);
  // Once the copies are dropped the picture itself is drawn.
  Loader().Clear();
  EXPECT_EQ(GreyPixels(half, RECT{0, 0, 32, 24}), 0);

  CImageFreeView odd;
  const std::wstring oddPath = Stripes("odd.png", 64, 48);
  ASSERT_TRUE(odd.Load(oddPath, 6));
  odd.SetZoomLevel(0, true);  // what SetZoom(1.62) hands
  WaitForCopies();
  ASSERT_NE(Loader().GetScaledImage(0, oddPath), nullptr);
  EXPECT_EQ(GreyPixels(odd, RECT{0, 0, 103, 77}), 0);
}

// The navigator's overview comes from a finished copy that covers it, never
// from the whole picture while one is there: the same pixels as scaling that
// copy, and the picture's own when there is none.
TEST_F(FreeViewPrescaleTest, TheOverviewIsScaledFromACopyThatCoversIt) {
  const std::wstring path = Picture("overview.png", 800, 600);
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, 6));
  const auto same = [](FIBITMAP* a, FIBITMAP* b) {
    if (!a || !b || FreeImage_GetWidth(a) != FreeImage_GetWidth(b) ||
        FreeImage_GetHeight(a) != FreeImage_GetHeight(b) || FreeImage_GetBPP(a) != FreeImage_GetBPP(b)) {
      return false;
    }
    const unsigned bytes = FreeImage_GetLine(a);
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
      if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), bytes) != 0) return false;
    }
    return true;
  };
  const auto overview = [&view] { return std::unique_ptr<fipImage>(view.ScaledImage(80, 60)); };
  FreeImageBitmap fromPicture(RescaleBitmap(view.CurrentBitmap(), 80, 60, FILTER_BICUBIC));
  auto before = overview();
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(same(*before, fromPicture.get()));

  view.SetZoomLevel(5, true);  // 0.3: copies at 0.25, 0.3 and 0.35
  WaitForCopies();
  const auto copy = Loader().NearestScaledImageFor(path, RECT{0, 0, 80, 60});
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getWidth(), 200u);
  FreeImageBitmap fromCopy(RescaleBitmap(const_cast<fipImage&>(*copy), 80, 60, FILTER_BICUBIC));
  auto after = overview();
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(same(*after, fromCopy.get()));
  EXPECT_FALSE(same(*after, fromPicture.get()));
}

// The viewer releases the old picture after the new one is shown; the old
// one must not empty the loader of the new one.
TEST_F(FreeViewPrescaleTest, ReleaseDropsOnlyItsOwnSource) {
  auto first = std::make_unique<CImageFreeView>();
  ASSERT_TRUE(first->Load(Picture("1.png", 20, 20), 6));
  first->SetZoomLevel(16, true);
  CImageFreeView second;
  ASSERT_TRUE(second.Load(Picture("2.png", 30, 30), 6));
  second.SetZoomLevel(16, true);
  first.reset();
  EXPECT_TRUE(Loader().HasSource());
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{15, 16, 17}));
  {
    CImageFreeView third;
    ASSERT_TRUE(third.Load(Picture("3.png", 10, 10), 6));
    third.SetZoomLevel(20, true);
  }
  EXPECT_FALSE(Loader().HasSource());
}

}  // namespace
}  // namespace LM
