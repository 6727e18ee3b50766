/*
 * Checks ChooseTextureLayout and FitImageRect against tables of expected sizes. The first turns a
 * picture's sides and its TextureCaps into a texture size and the image size placed in it. The
 * second fits a size inside a rectangle while keeping its shape.
 */
#include "render/dxrender/texture_layout.h"

#include <gtest/gtest.h>

namespace LM {
namespace {

struct LayoutCase {
  int width, height;
  TextureCaps caps;
  SIZE texture, image;
};

TEST(TextureLayoutTest, SizesFollowTheDeviceCaps) {
  const TextureCaps pow2{true, false, 4096, 4096};
  const TextureCaps max2048{false, false, 2048, 2048};
  const TextureCaps pow2Max2048{true, false, 2048, 2048};
  // The rows pin rounding down: under a 2048 limit, 5000x3000 scales its short side to
  // 3000*2048/5000 = 1228.8, and the row expects 1228.
  const LayoutCase cases[] = {
      {300, 200, pow2, {512, 256}, {300, 200}},
      {5000, 3000, max2048, {2048, 1228}, {2048, 1228}},
      {3000, 2000, pow2Max2048, {1024, 682}, {1023, 682}},
      {2000, 3000, max2048, {1365, 2048}, {1365, 2048}},  // portrait: height is the limit
      {1, 1, pow2, {1, 1}, {1, 1}},
      {1, 1, max2048, {1, 1}, {1, 1}},
      {640, 480, max2048, {640, 480}, {640, 480}},
      {300, 200, TextureCaps{false, true, 4096, 4096}, {300, 300}, {300, 300}},
  };
  for (const LayoutCase& c : cases) {
    const TextureLayout layout = ChooseTextureLayout(c.width, c.height, c.caps);
    // Each failure is traced with the row's sides, since every row reports from the same lines.
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(layout.texture.cx, c.texture.cx);
    EXPECT_EQ(layout.texture.cy, c.texture.cy);
    EXPECT_EQ(layout.image.cx, c.image.cx);
    EXPECT_EQ(layout.image.cy, c.image.cy);
  }
}

TEST(TextureLayoutTest, FitImageRectKeepsAspectInsideTheRectangle) {
  struct FitCase {
    SIZE size;
    RECT expected;
  };
  const RECT box{0, 0, 100, 50};
  // A 400x100 size in the 100x50 box takes the smaller scale, 100/400 = 0.25 rather than 50/100,
  // giving 100x25. Only right and bottom are compared.
  const FitCase cases[] = {
      {{40, 30}, {0, 0, 40, 30}},    // fits: own size
      {{400, 100}, {0, 0, 100, 25}},  // too wide
      {{100, 200}, {0, 0, 25, 50}},   // too high
      {{200, 100}, {0, 0, 100, 50}},  // same shape, larger
  };
  for (const FitCase& c : cases) {
    const RECT fit = FitImageRect(box, c.size);
    EXPECT_EQ(fit.right, c.expected.right) << c.size.cx << "x" << c.size.cy;
    EXPECT_EQ(fit.bottom, c.expected.bottom) << c.size.cx << "x" << c.size.cy;
  }
}

}  // namespace
}  // namespace LM
