/*
 * Tests LM::ScaleBitmap and LM::RescaleBitmap on small synthetic FreeImage pictures. Each test
 * builds a source, scales it, and reads chosen pixels back through ColourAt, which looks palette
 * indices up so palette and true-colour results compare alike. Near lets each channel differ by up
 * to 8, which absorbs filter rounding but still tells the two halves, or the tested palette entry,
 * apart. Every bitmap is held in the Bitmap unique_ptr, so it is unloaded even when an ASSERT
 * leaves a test early.
 */
#include "common/bitmap_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <FreeImage.h>

namespace {

struct Unload {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

constexpr RGBQUAD kLeft{40, 30, 200, 0};    // blue, green, red
constexpr RGBQUAD kRight{220, 60, 20, 0};
// Greys for the "8-bit grey" case, so every palette entry, including the two replaced ends, has
// equal channels.
constexpr RGBQUAD kGreyLeft{32, 32, 32, 0};
constexpr RGBQUAD kGreyRight{224, 224, 224, 0};

// A 100 x 50 picture, left half one colour, right half the other.
Bitmap TwoHalves(int bpp, RGBQUAD left, RGBQUAD right, bool rgb565 = false) {
  // 16-bit with rgb565 gets the 565 masks given explicitly; every other 16-bit picture takes
  // FreeImage's default 16-bit layout, which the "16-bit 555" case relies on.
  Bitmap bitmap(bpp == 16 && rgb565
                    ? FreeImage_Allocate(100, 50, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK,
                                         FI16_565_BLUE_MASK)
                    : FreeImage_Allocate(100, 50, bpp));
  // Palette depths get a grey ramp of the index values, and then the two test colours at the first
  // and last entries, the only entries the pixels use; at 1 bit both entries are replaced.
  if (bpp <= 8) {
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    const unsigned colours = 1u << bpp;
    for (unsigned i = 0; i < colours; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    palette[0] = left;
    palette[colours - 1] = right;
  }
  for (unsigned y = 0; y < 50; ++y) {
    for (unsigned x = 0; x < 100; ++x) {
      bool isLeft = x < 50;
      if (bpp <= 8) {
        // Left pixels use index 0, right pixels the highest index: 1 at 1 bit, 15 at 4 bits, 255
        // at 8 bits.
        BYTE index = isLeft ? 0 : static_cast<BYTE>((1u << bpp) - 1);
        FreeImage_SetPixelIndex(bitmap.get(), x, y, &index);
      } else {
        RGBQUAD colour = isLeft ? left : right;
        FreeImage_SetPixelColor(bitmap.get(), x, y, &colour);
      }
    }
  }
  return bitmap;
}

bool ColourAt(FIBITMAP* bitmap, unsigned x, unsigned y, RGBQUAD& colour) {
  // Above 8 bits FreeImage gives the colour directly; below, the index is read and resolved
  // through the palette. False when FreeImage refuses the coordinates.
  if (FreeImage_GetBPP(bitmap) > 8) return FreeImage_GetPixelColor(bitmap, x, y, &colour);
  BYTE index = 0;
  if (!FreeImage_GetPixelIndex(bitmap, x, y, &index)) return false;
  colour = FreeImage_GetPalette(bitmap)[index];
  return true;
}

bool Near(const RGBQUAD& a, const RGBQUAD& b) {
  auto close = [](int x, int y) { return std::abs(x - y) <= 8; };
  return close(a.rgbRed, b.rgbRed) && close(a.rgbGreen, b.rgbGreen) && close(a.rgbBlue, b.rgbBlue);
}

TEST(ScaleBitmap, KeepsTheSourceDepthAndItsColours) {
  struct Case {
    const char* what;
    int bpp;
    bool grey;
    bool rgb565;
  } cases[] = {
      {"1-bit", 1, false, false},       {"4-bit", 4, false, false},
      {"8-bit colour", 8, false, false}, {"8-bit grey", 8, true, false},
      {"16-bit 555", 16, false, false}, {"16-bit 565", 16, false, true},
      {"24-bit", 24, false, false},     {"32-bit", 32, false, false},
  };
  for (const Case& c : cases) {
    const RGBQUAD left = c.grey ? kGreyLeft : kLeft;
    const RGBQUAD right = c.grey ? kGreyRight : kRight;
    Bitmap source = TwoHalves(c.bpp, left, right, c.rgb565);
    // 100 x 50 halved to 50 x 25 puts the border at x = 25, so x = 2 and x = 47 on row 12 lie well
    // inside each half, away from the blur at the edge.
    Bitmap scaled(LM::ScaleBitmap(source.get(), 50, 25));
    ASSERT_TRUE(scaled) << c.what;
    EXPECT_EQ(FreeImage_GetWidth(scaled.get()), 50u) << c.what;
    EXPECT_EQ(FreeImage_GetHeight(scaled.get()), 25u) << c.what;
    EXPECT_EQ(FreeImage_GetBPP(scaled.get()), static_cast<unsigned>(c.bpp)) << c.what;
    if (c.rgb565) {
      EXPECT_EQ(FreeImage_GetGreenMask(scaled.get()), FI16_565_GREEN_MASK);
    }
    RGBQUAD seen{};
    ASSERT_TRUE(ColourAt(scaled.get(), 2, 12, seen)) << c.what;
    EXPECT_TRUE(Near(seen, left)) << c.what << " left " << int(seen.rgbRed) << "," << int(seen.rgbGreen) << "," << int(seen.rgbBlue);
    ASSERT_TRUE(ColourAt(scaled.get(), 47, 12, seen)) << c.what;
    EXPECT_TRUE(Near(seen, right)) << c.what << " right " << int(seen.rgbRed) << "," << int(seen.rgbGreen) << "," << int(seen.rgbBlue);
  }
}

// The pre-scaled copies of a CMYK picture are drawn as ink, not as colour
// whose fourth byte (the black ink, mostly 0) would be alpha.
TEST(ScaleBitmap, ACmykPictureStaysCmyk) {
  Bitmap source = TwoHalves(32, kLeft, kRight);
  // Setting the CMYK flag on the profile makes FreeImage report FIC_CMYK for this 32-bit picture;
  // the ASSERT checks that before any scaling.
  FreeImage_GetICCProfile(source.get())->flags |= FIICC_COLOR_IS_CMYK;
  ASSERT_EQ(FreeImage_GetColorType(source.get()), FIC_CMYK);
  for (FREE_IMAGE_FILTER filter : {FILTER_BILINEAR, FILTER_BICUBIC}) {
    Bitmap scaled(LM::RescaleBitmap(source.get(), 50, 25, filter));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(FreeImage_GetColorType(scaled.get()), FIC_CMYK) << filter;
  }
}

enum class Ramp { kIndex, kIndexReversed, kFull, kFullReversed, kOddGreys, kColour };

// A 37 x 23 palette picture of `bpp` bits whose palette is of the given
// form, every pixel `index`.
Bitmap PalettePicture(int bpp, Ramp ramp, BYTE index) {
  Bitmap source(FreeImage_Allocate(37, 23, bpp));
  RGBQUAD* palette = FreeImage_GetPalette(source.get());
  const unsigned colours = 1u << bpp;
  for (unsigned i = 0; i < colours; ++i) {
    // full spreads the indices over 0..255: at 4 bits index 1 gives 17 and index 15 gives 255;
    // kOddGreys then maps this to 40..190.
    const unsigned full = i * 255 / (colours - 1);
    unsigned level = 0;
    switch (ramp) {
      case Ramp::kIndex: level = i; break;
      case Ramp::kIndexReversed: level = colours - 1 - i; break;
      case Ramp::kFull: level = full; break;
      case Ramp::kFullReversed: level = 255 - full; break;
      case Ramp::kOddGreys: level = 40 + full * 150 / 255; break;
      case Ramp::kColour: break;
    }
    // kColour gives each entry unequal channels, so the palette is never a grey ramp and must be
    // kept as colour.
    palette[i] = ramp == Ramp::kColour ? RGBQUAD{BYTE(200 - i / 2), BYTE(i / 3), BYTE(i), 0}
                                       : RGBQUAD{BYTE(level), BYTE(level), BYTE(level), 0};
  }
  for (unsigned y = 0; y < 23; ++y) {
    for (unsigned x = 0; x < 37; ++x) FreeImage_SetPixelIndex(source.get(), x, y, &index);
  }
  return source;
}

// Every palette form at every palette depth scales to its own colours with
// every filter, up and down: a 4-bit grey ramp of the index itself (a dark
// picture as PIL writes it, black-is-zero or white-is-zero to FreeImage)
// once ran FreeImage's resampler past its rows, and a 1-bit picture of two
// dark greys came out enlarged as black and white.
TEST(ScaleBitmap, EveryPaletteFormScalesToItsColours) {
  const Ramp ramps[] = {Ramp::kIndex, Ramp::kIndexReversed, Ramp::kFull,
                        Ramp::kFullReversed, Ramp::kOddGreys, Ramp::kColour};
  const FREE_IMAGE_FILTER filters[] = {FILTER_BOX,     FILTER_BICUBIC,    FILTER_BILINEAR,
                                       FILTER_BSPLINE, FILTER_CATMULLROM, FILTER_LANCZOS3};
  for (int bpp : {1, 4, 8}) {
    for (Ramp ramp : ramps) {
      // At 1 bit, index 1 and the highest index are the same entry, so that case runs twice.
      for (BYTE index : {BYTE(0), BYTE(1), BYTE((1u << bpp) - 1)}) {
        const Bitmap source = PalettePicture(bpp, ramp, index);
        const RGBQUAD wanted = FreeImage_GetPalette(source.get())[index];
        for (FREE_IMAGE_FILTER filter : filters) {
          // Side 9 shrinks the 37 x 23 picture and side 300 enlarges it; pixel (4, 4) lies inside
          // both results.
          for (int side : {9, 300}) {
            const std::string what = std::to_string(bpp) + " bits, ramp " + std::to_string(int(ramp)) +
                                     ", index " + std::to_string(index) + ", filter " +
                                     std::to_string(filter) + ", side " + std::to_string(side);
            Bitmap scaled(LM::RescaleBitmap(source.get(), side, side, filter));
            ASSERT_TRUE(scaled) << what;
            RGBQUAD seen{};
            ASSERT_TRUE(ColourAt(scaled.get(), 4, 4, seen)) << what;
            EXPECT_TRUE(Near(seen, wanted)) << what << ": " << int(seen.rgbRed) << ","
                                            << int(seen.rgbGreen) << "," << int(seen.rgbBlue);
          }
        }
      }
    }
  }
}

TEST(ScaleBitmap, NullSourceOrEmptySizeGivesNull) {
  Bitmap source = TwoHalves(24, kLeft, kRight);
  // A null source, or a zero or negative side, gives null rather than a bitmap.
  EXPECT_EQ(LM::ScaleBitmap(nullptr, 10, 10), nullptr);
  EXPECT_EQ(LM::ScaleBitmap(source.get(), 0, 10), nullptr);
  EXPECT_EQ(LM::ScaleBitmap(source.get(), 10, 0), nullptr);
  EXPECT_EQ(LM::ScaleBitmap(source.get(), -4, 10), nullptr);
}

}  // namespace
