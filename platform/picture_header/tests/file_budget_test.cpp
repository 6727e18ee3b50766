// What each format's header lets a file hold: the slack plus its pictures at
// the format's largest coding, an animation's screen standing for its
// frames, a fixed ceiling where the header bounds nothing, and no budget
// from a header that cannot be read.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/picture_header/file_budget.h"

namespace LM {
namespace {

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Be32(unsigned v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }

struct BudgetCase {
  const char* name;
  std::string header;
  HeaderFormat sniffed;  // kTga is known by name only
  std::uint64_t budget;  // 0: none
};

constexpr std::uint64_t kAnimationPixels = 256 * kMaxAnimationFrames;

TEST(FileBudget, EachFormatsHeaderSetsItsBudget) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(100) +
                          Be32(50) + std::string("\x08\x02\0\0\0", 5);
  const std::string gif("GIF89a\x10\0\x10\0\x80\0\0", 13);
  const std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) +
                          std::string("\x40\0\0\0\x20\0\0\0\x01\0\x18\0", 12);
  const std::string webpStill = std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F", 21) +
                                std::string("\x3F\xC0\x0F\0", 4);  // 64 x 64
  std::string webpAnimated = std::string("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\x02\0\0\0", 24) +
                             std::string("\x0F\0\0\x0F\0\0", 6);  // 16 x 16 canvas, animated
  const std::string tga = std::string("\0\0\x02", 3) + std::string(9, '\0') + Le16(30) + Le16(20) +
                          std::string("\x20\0", 2);
  const std::string psd = std::string("8BPS\0\x01", 6) + std::string(6, '\0') +
                          std::string("\0\x03", 2) + Be32(10) + Be32(10) + std::string("\0\x08\0\x03", 4);
  const BudgetCase cases[] = {
      {"PNG", png, HeaderFormat::kPng, kFileSlackBytes + 5000 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"GIF, its screen for every frame", gif, HeaderFormat::kGif,
       kFileSlackBytes + kAnimationPixels * kGifBytesPerPixel + kMaxAnimationFrames * kFrameOverheadBytes},
      {"BMP", bmp, HeaderFormat::kBmp, kFileSlackBytes + 2048 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"WebP", webpStill, HeaderFormat::kWebp, kFileSlackBytes + 4096 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"animated WebP, its canvas for every frame", webpAnimated, HeaderFormat::kWebp,
       kFileSlackBytes + kAnimationPixels * kRasterBytesPerPixel + kMaxAnimationFrames * kFrameOverheadBytes},
      {"PPM in text, comments between", "P3\n# by hand\n 4 # wide\n2\n255\n", HeaderFormat::kPnmText,
       kFileSlackBytes + 8 * kTextSampleBytesPerPixel + kFrameOverheadBytes},
      {"PGM raw", "P5 3 3 255\n", HeaderFormat::kPnmRaw, kFileSlackBytes + 9 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"TGA", tga, HeaderFormat::kUnknown, kFileSlackBytes + 600 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"PSD, layers of any number", psd, HeaderFormat::kPsd, kUnsizedFileBytes},
      {"PNG without its IHDR", png.substr(0, 12), HeaderFormat::kPng, 0},
      {"GIF of an empty screen", std::string("GIF89a\0\0\x10\0", 10), HeaderFormat::kGif, 0},
      {"PPM without a height", "P6 4", HeaderFormat::kPnmRaw, 0},
      {"PSD of version 3", std::string("8BPS\0\x03", 6) + std::string(20, '\0'), HeaderFormat::kPsd, 0},
      {"no signature", "hello, world", HeaderFormat::kUnknown, kUnsizedFileBytes},
  };
  for (const BudgetCase& c : cases) {
    MemoryHeaderBytes in(c.header.data(), c.header.size());
    EXPECT_EQ(SniffHeaderFormat(in), c.sniffed) << c.name;
    const HeaderFormat format = std::string(c.name) == "TGA" ? HeaderFormat::kTga : c.sniffed;
    const std::optional<std::uint64_t> budget = HeaderFileBudget(format, in);
    if (c.budget == 0) {
      EXPECT_FALSE(budget) << c.name;
    } else {
      EXPECT_EQ(budget.value_or(0), c.budget) << c.name;
    }
  }
}

// A header claiming more than every budget cannot make the sum wrap.
TEST(FileBudget, ASizePastTheBudgetsIsCappedNotWrapped) {
  const DeclaredExtent huge = ExtentOfOne(UINT32_MAX, UINT32_MAX);
  EXPECT_EQ(huge.largestFrame, std::uint64_t{UINT32_MAX} * UINT32_MAX);
  EXPECT_EQ(PlausibleFileBytes(kTextSampleBytesPerPixel, huge),
            kFileSlackBytes + kMaxAnimationPixels * kTextSampleBytesPerPixel + kFrameOverheadBytes);
  EXPECT_EQ(ExtentOfOne(UINT64_MAX, 2).largestFrame, UINT64_MAX);
}

}  // namespace
}  // namespace LM
