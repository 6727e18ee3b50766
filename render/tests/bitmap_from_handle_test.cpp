/*
 * Tests the two conversions from a bitmap handle, here built from a shared QImage, into FreeImage
 * bitmaps. BitmapFromHBITMAP copies 32-bit premultiplied bytes unchanged and flips the rows into
 * FreeImage's bottom-up order. It converts other depths to 32 bits and returns null for a null
 * handle. BitmapFromHBITMAP32 gives straight alpha instead, and for anything not 32 bits it fails
 * without writing its out pointer.
 */
#include "render/output/bitmap_from_handle.h"

#include <cstring>
#include <memory>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"

namespace {

using LM::FreeImageBitmap;

// Three rows of distinct colours, the middle one half transparent.
HBITMAP HandleStripes() {
  // The premultiplied format stores the alpha-128 pixels with their colour already scaled by
  // alpha, and the first test checks that those bytes survive the copy.
  auto image = std::make_shared<QImage>(2, 3, QImage::Format_ARGB32_Premultiplied);
  image->setPixelColor(0, 0, QColor(255, 0, 0));
  image->setPixelColor(1, 0, QColor(0, 255, 0));
  image->setPixelColor(0, 1, QColor(255, 0, 0, 128));
  image->setPixelColor(1, 1, QColor(0, 0, 255, 128));
  image->setPixelColor(0, 2, QColor(10, 20, 30));
  image->setPixelColor(1, 2, QColor(200, 100, 50));
  return image;
}

// The pixel at (x, y) counted from the top, as B, G, R, A bytes.
const BYTE* HandlePixelFromTop(FIBITMAP* dib, unsigned x, unsigned y) {
  // FreeImage keeps rows bottom-up, so top row y is scanline height - 1 - y; with height 3, y = 0
  // reads scanline 2. The 4 * x offset assumes four bytes a pixel.
  return FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib) - 1 - y)) + 4 * x;
}

TEST(BitmapFromHBITMAP, CopiesTheBytesUprightWithTheirPremultipliedAlpha) {
  const HBITMAP bitmap = HandleStripes();
  FreeImageBitmap dib(LM::BitmapFromHBITMAP(bitmap));
  ASSERT_TRUE(dib);
  EXPECT_EQ(FreeImage_GetBPP(dib.get()), 32u);
  ASSERT_EQ(FreeImage_GetWidth(dib.get()), 2u);
  ASSERT_EQ(FreeImage_GetHeight(dib.get()), 3u);
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 2; ++x)
      EXPECT_EQ(std::memcmp(HandlePixelFromTop(dib.get(), x, y),
                            bitmap->constScanLine(static_cast<int>(y)) + 4 * x, 4),
                0)
          << x << "," << y;
  // Half-transparent red stays premultiplied: about half its red.
  const BYTE* half = HandlePixelFromTop(dib.get(), 0, 1);
  // Red 255 at alpha 128 premultiplies to about 128, and one level of tolerance covers either
  // rounding.
  EXPECT_NEAR(half[FI_RGBA_RED], 128, 1);
  EXPECT_EQ(half[FI_RGBA_ALPHA], 128);

  // FreeImage's scaler takes it, as the navigator's overview would.
  FreeImageBitmap half_size(LM::ScaleBitmap(dib.get(), 1, 2));
  ASSERT_TRUE(half_size);
  EXPECT_EQ(FreeImage_GetBPP(half_size.get()), 32u);
}

TEST(BitmapFromHBITMAP32, KeepsTheAlphaStraightAndRefusesOtherDepths) {
  FIBITMAP* raw = nullptr;
  ASSERT_TRUE(LM::BitmapFromHBITMAP32(HandleStripes(), &raw));
  FreeImageBitmap dib(raw);
  EXPECT_TRUE(FreeImage_IsTransparent(dib.get()));
  const BYTE* half = HandlePixelFromTop(dib.get(), 0, 1);
  EXPECT_EQ(half[FI_RGBA_RED], 255);
  EXPECT_EQ(half[FI_RGBA_ALPHA], 128);
  const BYTE* opaque = HandlePixelFromTop(dib.get(), 1, 2);
  EXPECT_EQ(opaque[FI_RGBA_RED], 200);
  EXPECT_EQ(opaque[FI_RGBA_GREEN], 100);
  EXPECT_EQ(opaque[FI_RGBA_BLUE], 50);
  EXPECT_EQ(opaque[FI_RGBA_ALPHA], 255);

  // No call may overwrite this sentinel; the check after the refusals proves each one left the out
  // pointer as it was.
  FIBITMAP* untouched = reinterpret_cast<FIBITMAP*>(0x1);
  auto rgb = std::make_shared<QImage>(2, 2, QImage::Format_RGB888);
  rgb->fill(Qt::white);
  EXPECT_FALSE(LM::BitmapFromHBITMAP32(rgb, &untouched)) << "24 bits a pixel";
  EXPECT_FALSE(LM::BitmapFromHBITMAP32(nullptr, &untouched));
  EXPECT_FALSE(LM::BitmapFromHBITMAP32(std::make_shared<QImage>(), &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<FIBITMAP*>(0x1));

  // The plain conversion takes any depth, as 32 bits.
  FreeImageBitmap converted(LM::BitmapFromHBITMAP(rgb));
  ASSERT_TRUE(converted);
  EXPECT_EQ(FreeImage_GetBPP(converted.get()), 32u);
  EXPECT_EQ(HandlePixelFromTop(converted.get(), 1, 1)[FI_RGBA_ALPHA], 255);
  EXPECT_EQ(LM::BitmapFromHBITMAP(nullptr), nullptr);
}

}  // namespace
