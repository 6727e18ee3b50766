#include "capture/selection_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// RECT lives in the global namespace, so its test operators do too.
inline bool operator==(const RECT& a, const RECT& b) { return LM::capture::SameRect(a, b); }
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace LM::capture {
namespace {

TEST(SelectionGeometry, HitCodesOfEdgesCornersAndHandles) {
  const RECT s{100, 100, 200, 160};  // middles: x 150, y 130
  const struct {
    int x, y, code;
  } cases[] = {
      {100, 100, kHitTopLeft},     {200, 100, kHitTopRight},    {100, 160, kHitBottomLeft},
      {200, 160, kHitBottomRight}, {99, 99, kHitTopLeft},       {201, 161, kHitBottomRight},
      {100, 120, kHitLeft},        {200, 150, kHitRight},       {120, 100, kHitTop},
      {180, 160, kHitBottom},      {99, 130, kHitLeft},         {150, 161, kHitBottom},
      // One pixel outside the frame counts only near a handle.
      {99, 120, kHitNone},         {150, 130, kHitNone},        {98, 98, kHitNone},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTest(s, c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST(SelectionGeometry, ClampKeepsSizeOrientationAndScreen) {
  const RECT screen{0, 0, 800, 600};
  const struct {
    RECT in, out;
  } cases[] = {
      {{-30, 10, 70, 50}, {0, 10, 100, 50}},         // pulled in from the left
      {{750, 580, 850, 640}, {700, 540, 800, 600}},  // pulled in from bottom right
      {{-10, -10, 900, 20}, {0, 0, 800, 30}},        // wider than the screen: the screen's width
      {{70, 10, -30, 50}, {100, 10, 0, 50}},         // turned over stays turned over
      {{10, 0, 50, 30}, {10, 0, 50, 30}},            // touching the edge stays
  };
  for (const auto& c : cases) EXPECT_EQ(ClampToScreen(c.in, screen), c.out) << c.in;
  EXPECT_FALSE(ReachesOutside({0, 0, 800, 600}, screen));
  EXPECT_TRUE(ReachesOutside({10, 10, 5, -1}, screen));
}

TEST(SelectionGeometry, CandidatesAreInWindowCoordinatesCutAndEndWithTheScreen) {
  const RECT screen{0, 0, 800, 600};
  // The primary screen sits at (1000, 200) on the desktop.
  const std::vector<QRect> windows = {
      QRect(1100, 300, 200, 100),  // inside
      QRect(900, 150, 300, 200),   // partly off: cut
      QRect(1000, 200, 800, 600),  // the screen itself: a maximised window is no candidate
      QRect(0, 0, 50, 50),         // entirely off: turned over, no point strictly inside
  };
  const auto c = BuildCandidates(windows, QPoint(1000, 200), screen);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], (RECT{100, 100, 300, 200}));
  EXPECT_EQ(c[1], (RECT{0, 0, 200, 150}));
  for (int x = 0; x < 800; x += 37)
    for (int y = 0; y < 600; y += 41) EXPECT_FALSE(StrictlyInside(c[2], x, y));
  EXPECT_EQ(c[3], screen);
  // The outermost row of the screen lies strictly inside nothing.
  EXPECT_FALSE(StrictlyInside(screen, 0, 300));
  EXPECT_TRUE(StrictlyInside({300, 200, 100, 100}, 150, 150));
}

}  // namespace
}  // namespace LM::capture
