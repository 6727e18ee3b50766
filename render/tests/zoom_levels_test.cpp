#include "render/views/zoom_levels.h"

#include <gtest/gtest.h>

namespace LM {
namespace {

TEST(ZoomLevelsTest, TableHoldsSinglePrecisionValues) {
  EXPECT_EQ(ZoomLevelTable[0], 0.05000000074505806);
  EXPECT_EQ(ZoomLevelTable[1], 0.10000000149011612);
  EXPECT_EQ(ZoomLevelTable[9], 0.6000000238418579);
  EXPECT_EQ(ZoomLevelTable[14], 0.8999999761581421);
  EXPECT_EQ(ZoomLevelTable[16], 1.0);
  EXPECT_EQ(ZoomLevelTable[17], 1.100000023841858);
  EXPECT_EQ(ZoomLevelTable[41], 16.0);
  for (int i = 1; i < kZoomLevelCount; ++i) EXPECT_LT(ZoomLevelTable[i - 1], ZoomLevelTable[i]);
  EXPECT_EQ(kZoomAnimationEndTolerance, 0.008999999612569809);
}

TEST(ZoomLevelsTest, LevelHandedToPicture) {
  struct Case {
    double zoom;
    int index;
    bool exact;
    int handed;
  };
  const Case cases[] = {
      {0.5, 8, true, 8},
      {0.1, 1, false, 2},      // entry 1 matches but is not exactly 0.1
      {0.2, 4, false, 5},      // the search meets 0.25 first
      {1.0, 16, true, 16},
      {1.62, -1, false, 0},    // between widely spaced entries
      {20.0, -1, false, 0},
      {0.55, -1, false, 0},    // 0.5 and 0.6 both lie 0.05 away or more
      {ZoomLevelTable[41], 41, true, 41},
      {ZoomLevelTable[0], 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    ZoomLevelMatch match = FindZoomLevel(c.zoom);
    EXPECT_EQ(match.index, c.index);
    EXPECT_EQ(match.exact, c.exact);
    EXPECT_EQ(ZoomLevelForPicture(c.zoom), c.handed);
  }
}

TEST(ZoomLevelsTest, NeighbourLevels) {
  EXPECT_EQ(ZoomLevelAbove(1.0), 17);
  EXPECT_EQ(ZoomLevelAbove(15.0), 41);
  EXPECT_EQ(ZoomLevelAbove(16.0), -1);
  EXPECT_EQ(ZoomLevelAbove(0.0), 0);
  EXPECT_EQ(ZoomLevelBelow(0.1), 0);  // 0.1 lies below entry 1 as stored
  EXPECT_EQ(ZoomLevelBelow(ZoomLevelTable[0]), -1);
  EXPECT_EQ(ZoomLevelBelow(100.0), 41);
}

TEST(ZoomLevelsTest, AnchorRule) {
  POINT anchor{300, 200};
  ApplyZoomAnchor(POINT{100, 100}, &anchor, 1.1);
  EXPECT_EQ(anchor.x, 80);
  EXPECT_EQ(anchor.y, 90);

  // k = 1 (nothing moved) leaves the result at the origin.
  anchor = POINT{300, 200};
  ApplyZoomAnchor(POINT{100, 100}, &anchor, 1.0);
  EXPECT_EQ(anchor.x, 100);
  EXPECT_EQ(anchor.y, 100);

  // Rounds up only past one half: 4 * 0.375 = 1.5 moves by 1, 4 * 0.4375 =
  // 1.75 by 2; negative offsets truncate toward zero.
  anchor = POINT{4, -4};
  ApplyZoomAnchor(POINT{0, 0}, &anchor, 0.375);
  EXPECT_EQ(anchor.x, 3);
  EXPECT_EQ(anchor.y, -3);
  anchor = POINT{4, 4};
  ApplyZoomAnchor(POINT{0, 0}, &anchor, 0.4375);
  EXPECT_EQ(anchor.x, 2);
}

}  // namespace
}  // namespace LM
