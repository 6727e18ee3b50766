#include "common/banded_rescale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include <FreeImage.h>

#include "common/bitmap_scale.h"

namespace banded_rescale_test {

struct Unload {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// Noise shows every weight and every rounding; flat colour would hide them.
Bitmap Noise(unsigned width, unsigned height, unsigned bpp, std::uint32_t seed) {
  Bitmap bitmap(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bpp)));
  std::mt19937 random(seed);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y));
    for (unsigned i = 0; i < FreeImage_GetLine(bitmap.get()); ++i) line[i] = static_cast<BYTE>(random());
  }
  FreeImage_SetDotsPerMeterX(bitmap.get(), 3000);
  FreeImage_SetDotsPerMeterY(bitmap.get(), 4000);
  return bitmap;
}

// Rows of `a` and `b` that differ (-1 when their kind or size differ).
int RowsDiffering(FIBITMAP* a, FIBITMAP* b) {
  if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b) ||
      FreeImage_GetBPP(a) != FreeImage_GetBPP(b) || FreeImage_IsTransparent(a) != FreeImage_IsTransparent(b) ||
      FreeImage_GetDotsPerMeterX(a) != FreeImage_GetDotsPerMeterX(b) ||
      FreeImage_GetDotsPerMeterY(a) != FreeImage_GetDotsPerMeterY(b)) {
    return -1;
  }
  int rows = 0;
  for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
    rows += std::memcmp(FreeImage_GetScanLine(a, static_cast<int>(y)), FreeImage_GetScanLine(b, static_cast<int>(y)),
                        FreeImage_GetLine(a)) != 0;
  }
  return rows;
}

// The screen copy is the one FreeImage's resampler made: same bytes, for
// strong and slight shrinks, odd sides, a target row needing rows of two
// bands, both filters the viewer uses and both pixel sizes.
TEST(BandedRescale, ShrinksToFreeImagesOwnBytes) {
  struct Case {
    unsigned sw, sh, dw, dh, bpp;
    FREE_IMAGE_FILTER filter;
  };
  const Case cases[] = {
      {800, 800, 120, 120, 32, FILTER_CATMULLROM}, {2000, 1500, 1199, 899, 32, FILTER_CATMULLROM},
      {901, 601, 300, 200, 24, FILTER_CATMULLROM}, {640, 480, 639, 479, 32, FILTER_BICUBIC},
      {333, 777, 50, 117, 24, FILTER_BICUBIC},     {100, 80, 7, 5, 32, FILTER_BICUBIC},
      {3000, 130, 40, 2, 32, FILTER_CATMULLROM},   {130, 3000, 2, 40, 32, FILTER_CATMULLROM},
      {8000, 600, 1200, 90, 32, FILTER_CATMULLROM}, {600, 8000, 90, 1200, 24, FILTER_CATMULLROM},   {200, 65, 3, 64, 24, FILTER_BICUBIC},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << c.bpp);
    const Bitmap source = Noise(c.sw, c.sh, c.bpp, seed++);
    const Bitmap whole(FreeImage_Rescale(source.get(), static_cast<int>(c.dw), static_cast<int>(c.dh), c.filter));
    const Bitmap banded(LM::ShrinkInBands(source.get(), c.dw, c.dh, c.filter));
    ASSERT_TRUE(whole && banded);
    EXPECT_EQ(RowsDiffering(whole.get(), banded.get()), 0);
    // and the scaler every caller uses takes this road
    const Bitmap scaled(LM::RescaleBitmap(source.get(), static_cast<int>(c.dw), static_cast<int>(c.dh), c.filter));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(RowsDiffering(whole.get(), scaled.get()), 0);
  }
}

// What FreeImage would scale another way is left to it.
TEST(BandedRescale, LeavesWhatItCannotMatch) {
  const Bitmap colour = Noise(200, 100, 32, 9);
  const Bitmap grey = Noise(200, 100, 8, 9);
  EXPECT_FALSE(LM::ShrinkInBands(colour.get(), 300, 50, FILTER_CATMULLROM));  // wider
  EXPECT_FALSE(LM::ShrinkInBands(colour.get(), 100, 100, FILTER_CATMULLROM));  // one side kept
  EXPECT_FALSE(LM::ShrinkInBands(colour.get(), 100, 50, FILTER_LANCZOS3));
  EXPECT_FALSE(LM::ShrinkInBands(grey.get(), 100, 50, FILTER_CATMULLROM));
  EXPECT_FALSE(LM::ShrinkInBands(nullptr, 100, 50, FILTER_CATMULLROM));
}

}  // namespace banded_rescale_test
