// The budget a picture file's header sets: what a GIF's screen stands for,
// what the plausible size adds up to, and a reader cut off at its budget.
// (Every decoder's refusal of a file past it: load_failure_test.cpp.)

#include <FreeImage.h>

#include <QBuffer>
#include <gtest/gtest.h>

#include <string>

#include "render/decode_budget.h"

namespace LM {
namespace {

// A 16 x 16 GIF's signature, screen and two-colour table.
const std::string kGifHeader("GIF89a\x10\0\x10\0\x80\0\0\0\0\0\xff\0\0", 19);

TEST(DecodeBudget, AGifScreenStandsForItsFramesAtTwoBytesAPixel) {
  const auto screen = GifScreenExtent(PictureSource::Memory(kGifHeader.data(), kGifHeader.size()));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->largestFrame, 256u);
  const std::uint64_t budget = PlausibleFileBytes(FIF_GIF, *screen);
  EXPECT_GT(budget, kFileSlackBytes);
  EXPECT_LT(budget, kFileSlackBytes + (std::uint64_t{8} << 20));
  // Formats of layers or pages set no bound.
  EXPECT_EQ(PlausibleFileBytes(FIF_TIFF, *screen), UINT64_MAX);
}

// A screen of no pixels, or no GIF signature, tells nothing: no budget.
TEST(DecodeBudget, AGifScreenWithoutPixelsSetsNoBudget) {
  std::string header = kGifHeader;
  header[6] = header[7] = 0;
  EXPECT_FALSE(GifScreenExtent(PictureSource::Memory(header.data(), header.size())));
  EXPECT_FALSE(GifScreenExtent(PictureSource::Memory("GIF89", 5)));
  EXPECT_FALSE(GifScreenExtent(PictureSource::Memory("JIF89a\x10\0\x10\0", 10)));
}

// Bytes read again after a seek back count too.
TEST(DecodeBudget, TheBudgetedDeviceEndsAtItsBudget) {
  QByteArray bytes(100, 'x');
  QBuffer inner(&bytes);
  ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
  CBudgetedDevice device(&inner, 150);
  EXPECT_EQ(device.read(100).size(), 100);
  EXPECT_FALSE(device.Exhausted());
  ASSERT_TRUE(device.seek(0));
  EXPECT_EQ(device.read(100).size(), 50);
  EXPECT_TRUE(device.Exhausted());
  EXPECT_TRUE(device.read(10).isEmpty());
}

}  // namespace
}  // namespace LM
