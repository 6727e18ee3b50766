#include <gtest/gtest.h>

#include <vector>

#include "render/image_free_view.h"
#include "render/image_rescale_loader.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using lumo::test::MakePicture;
using lumo::test::SaveAndUnload;

class FreeViewPrescaleTest : public ::testing::Test {
 protected:
  void TearDown() override { Loader().Shutdown(); }
  static ImageRescaleLoader& Loader() { return ImageRescaleLoader::Instance(); }

  std::wstring Picture(const char* name, int width, int height) {
    const auto path = dir_.path() / name;
    EXPECT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(width, height, 24, lumo::test::Distinct), path));
    return path.wstring();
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

  // A rotation starts over: the jobs go and the next zoom is a first one.
  ASSERT_TRUE(view.RotateLeft());
  EXPECT_TRUE(Loader().QueuedLevels().empty());
  view.SetZoomLevel(0, false);
  EXPECT_EQ(Loader().QueuedLevels(), (std::vector<int>{0, 1}));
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
