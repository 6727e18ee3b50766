#include "shadow/shadow_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace LM::edge;

namespace {

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Pixels of the w × h target covered by at least one piece.
int Covered(const std::vector<BlitPiece>& pieces, int w, int h) {
  int covered = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (const BlitPiece& p : pieces) {
        if (x >= p.target.left && x < p.target.right && y >= p.target.top && y < p.target.bottom) {
          ++covered;
          break;
        }
      }
    }
  }
  return covered;
}

TEST(ShadowGeometry, NineGridOverParentGrownByTheMargin) {
  // A 200 × 100 parent at (10, 20) gets a 210 × 110 shadow at (5, 15).
  const RECT shadow = SeparateShadowRect(RECT{10, 20, 210, 120}, kShadowMargin);
  EXPECT_TRUE(shadow == (RECT{5, 15, 215, 125})) << Text(shadow);
  const int w = shadow.right - shadow.left;
  const int h = shadow.bottom - shadow.top;
  const std::vector<BlitPiece> pieces = LayoutNineGrid(w, h, 85, 85);

  // Corners first, natural size, from the picture's corners.
  const RECT corners[4][2] = {
      {{0, 0, 25, 25}, {0, 0, 25, 25}},
      {{w - 25, 0, w, 25}, {60, 0, 85, 25}},
      {{0, h - 25, 25, h}, {0, 60, 25, 85}},
      {{w - 25, h - 25, w, h}, {60, 60, 85, 85}},
  };
  ASSERT_GT(pieces.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(pieces[i].target == corners[i][0]) << i << " " << Text(pieces[i].target);
    EXPECT_TRUE(pieces[i].source == corners[i][1]) << i << " " << Text(pieces[i].source);
  }
  // Every piece is a 1:1 copy from inside the picture; edge tiles are 35 long.
  for (const BlitPiece& p : pieces) {
    EXPECT_EQ(p.target.right - p.target.left, p.source.right - p.source.left);
    EXPECT_EQ(p.target.bottom - p.target.top, p.source.bottom - p.source.top);
    EXPECT_GE(p.source.left, 0);
    EXPECT_GE(p.source.top, 0);
    EXPECT_LE(p.source.right, 85);
    EXPECT_LE(p.source.bottom, 85);
  }
  // Top edge: 160 pixels = four tiles of 35 and a last one cut to 20.
  EXPECT_TRUE(pieces[4].target == (RECT{25, 0, 60, 25})) << Text(pieces[4].target);
  EXPECT_TRUE(pieces[4].source == (RECT{25, 0, 60, 25}));
  EXPECT_TRUE(pieces[8].target == (RECT{165, 0, 185, 25})) << Text(pieces[8].target);
  EXPECT_TRUE(pieces[8].source == (RECT{25, 0, 45, 25}));
  // Together the pieces cover every pixel of the shadow.
  EXPECT_EQ(Covered(pieces, w, h), w * h);
}

TEST(ShadowGeometry, SmallParentsGetOnlyTheirCorners) {
  // Parent 39 × 30: shadow 49 × 40, below 50 on both axes.
  const std::vector<BlitPiece> pieces = LayoutNineGrid(49, 40, 85, 85);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(pieces[1].target == (RECT{24, 0, 49, 25}));  // overlaps the first
  // 40 wide parent: 50 wide shadow, no room along x (no top, bottom or
  // centre), while the 70-pixel left and right edges take two tiles each.
  EXPECT_EQ(LayoutNineGrid(50, 120, 85, 85).size(), 4u + 2u + 2u);
}

TEST(ShadowGeometry, PicturesTooSmallForTheGridTileNothing) {
  // A damaged or foreign picture below 50 pixels must not loop or divide by 0.
  EXPECT_EQ(LayoutNineGrid(300, 300, 40, 40).size(), 4u);
  EXPECT_EQ(LayoutNineGrid(300, 300, 0, 0).size(), 4u);
}

TEST(ShadowGeometry, TilingModes) {
  const RECT source{10, 20, 20, 25};  // 10 × 5
  struct Case {
    const char* name;
    std::vector<BlitPiece> pieces;
    size_t count;
    RECT last;
  };
  const Case cases[] = {
      {"horizontal tiles", TileHorizontally(kTileMode, 0, 0, 25, 99, source), 3,
       RECT{20, 0, 25, 5}},
      {"vertical tiles", TileVertically(kTileMode, 0, 0, 99, 12, source), 3, RECT{0, 10, 10, 12}},
      {"both", TileBoth(kTileMode, kTileMode, 0, 0, 15, 7, source), 4, RECT{10, 5, 15, 7}},
      {"stretch", TileHorizontally(0, 3, 4, 25, 30, source), 1, RECT{3, 4, 28, 34}},
      {"both stretch when one is not tiling", TileBoth(1, 2, 0, 0, 15, 7, source), 1,
       RECT{0, 0, 15, 7}},
      {"nothing to fill", TileHorizontally(kTileMode, 0, 0, -10, 5, source), 0, RECT{}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.pieces.size(), c.count) << c.name;
    if (c.count == 0) continue;
    EXPECT_TRUE(c.pieces.back().target == c.last) << c.name << " " << Text(c.pieces.back().target);
  }
  // The last, cut tile copies from the source's top-left, not its far end.
  const auto cut = TileHorizontally(kTileMode, 0, 0, 25, 5, source).back();
  EXPECT_TRUE(cut.source == (RECT{10, 20, 15, 25})) << Text(cut.source);
}

TEST(ShadowGeometry, PlacementFollowsWhatTheDesktopAllows) {
  const std::tuple<const char*, bool, bool, ShadowPlacement> cases[] = {
      {"xcb", true, false, ShadowPlacement::kSeparateWindow},
      {"xcb", true, true, ShadowPlacement::kSeparateWindow},
      {"xcb", false, true, ShadowPlacement::kParentMargin},
      {"xcb", false, false, ShadowPlacement::kNone},
      {"wayland", true, true, ShadowPlacement::kParentMargin},
      {"wayland", true, false, ShadowPlacement::kNone},
      {"offscreen", false, true, ShadowPlacement::kParentMargin},
      {"offscreen", true, false, ShadowPlacement::kNone},
  };
  for (const auto& [platform, compositor, margin, expected] : cases) {
    EXPECT_EQ(ChooseShadowPlacement(PlatformPlacesTranslucentWindows(platform, compositor), margin),
              expected)
        << platform << " compositor=" << compositor << " margin=" << margin;
  }
}

TEST(ShadowGeometry, MarginPlacementCoversTheWholeParent) {
  // The parent's own rectangle already holds the margin: nothing grows.
  EXPECT_TRUE(MarginShadowRect(300, 200) == (RECT{0, 0, 300, 200}));
  EXPECT_TRUE(MarginShadowRect(-4, 10) == (RECT{0, 0, 0, 10}));
}

}  // namespace
