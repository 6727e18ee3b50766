/*
 * Tests ScaleDown, which shrinks a packed 0xRRGGBB Picture to a given size by averaging the source
 * area each target pixel covers. The tests check flat colour, exact box averages, a smooth
 * gradient at a non-integer ratio, and the cases that return an empty picture.
 */
#include "platform/firstlook/picture_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace LM::firstlook {
namespace {

// Builds a width × height picture with every pixel set to one colour.
Picture Filled(int width, int height, std::uint32_t rgb) {
  return Picture{width, height,
                 std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), rgb)};
}

// Puts the same level in all three channels, so one byte of the result is enough to read it back.
std::uint32_t Grey(int level) {
  const auto v = static_cast<std::uint32_t>(level);
  return (v << 16) | (v << 8) | v;
}

TEST(PictureScaleTest, FlatColourStaysExactAtAnyRatio) {
  const Picture source = Filled(800, 37, 0x12ABEF);
  // Ratios both whole and fractional, and down to a single pixel. A mean of equal values must give
  // the exact colour back with no rounding drift.
  for (const auto& [width, height] : {std::pair{693, 37}, {800, 5}, {1, 1}, {799, 36}, {3, 2}}) {
    const Picture scaled = ScaleDown(source, width, height);
    ASSERT_EQ(scaled.width, width);
    ASSERT_EQ(scaled.height, height);
    EXPECT_EQ(scaled.pixels,
              std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0x12ABEF))
        << width << "x" << height;
  }
}

TEST(PictureScaleTest, AveragesTheAreaEachTargetPixelCovers) {
  // Channels apart: a checker of white-on-blue and red-on-green pixels.
  const Picture checker{2, 2, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}};
  const Picture one = ScaleDown(checker, 1, 1);
  ASSERT_EQ(one.pixels.size(), 1u);
  EXPECT_EQ(one.pixels[0], 0x808080u);  // (255 + 255 + 0 + 0) / 4 = 127.5 each, rounded

  // Three pixels into two: the middle one is split half and half.
  const Picture row{3, 1, {Grey(0), Grey(90), Grey(240)}};
  const Picture two = ScaleDown(row, 2, 1);
  // Each target pixel covers 1.5 source pixels: (0 + 90 × 0.5) / 1.5 = 30 and (90 × 0.5 + 240) /
  // 1.5 = 190. The column case shows rows are weighted the same way.
  EXPECT_EQ(two.pixels, (std::vector<std::uint32_t>{Grey(30), Grey(190)}));
  const Picture column{1, 3, {Grey(0), Grey(90), Grey(240)}};
  EXPECT_EQ(ScaleDown(column, 1, 2).pixels, two.pixels);
}

TEST(PictureScaleTest, NonIntegerRatioKeepsAGradientSmooth) {
  // 800 -> 693: nearest sampling would repeat or skip source columns; the
  // mean rises steadily, by about 800/693 * 255/799 a step.
  Picture ramp{800, 2, {}};
  for (int y = 0; y < 2; ++y) {
    // An integer ramp from 0 at x = 0 to 255 at x = 799, the same in both rows.
    for (int x = 0; x < 800; ++x) ramp.pixels.push_back(Grey(x * 255 / 799));
  }
  const Picture scaled = ScaleDown(ramp, 693, 1);
  ASSERT_EQ(scaled.pixels.size(), 693u);
  EXPECT_EQ(scaled.pixels.front(), Grey(0));
  EXPECT_EQ(scaled.pixels.back(), Grey(255));
  // Every step between neighbours must be 0 or 1 level. A skipped or repeated source column would
  // break this.
  for (std::size_t x = 1; x < scaled.pixels.size(); ++x) {
    const int step =
        static_cast<int>(scaled.pixels[x] & 0xFF) - static_cast<int>(scaled.pixels[x - 1] & 0xFF);
    EXPECT_GE(step, 0) << x;
    EXPECT_LE(step, 1) << x;
  }
}

TEST(PictureScaleTest, SameSizeCopiesAndBadSizesGiveNothing) {
  const Picture source{2, 1, {0x010203, 0x040506}};
  EXPECT_EQ(ScaleDown(source, 2, 1).pixels, source.pixels);
  const Picture mismatched{4, 4, {0x010203}};
  // Cases: a size larger than the source in either direction, zero or negative sides, an empty
  // source, and a picture whose pixel count does not match its width and height.
  for (const auto& [picture, width, height] : {std::tuple{source, 3, 1},
                                               {source, 2, 2},
                                               {source, 0, 1},
                                               {source, 1, -1},
                                               {Picture{}, 1, 1},
                                               {mismatched, 2, 2}}) {
    const Picture scaled = ScaleDown(picture, width, height);
    EXPECT_TRUE(scaled.empty()) << width << "x" << height;
    EXPECT_TRUE(scaled.pixels.empty());
  }
}

}  // namespace
}  // namespace LM::firstlook
