// What each format's header lets a file hold: the slack plus its pictures at
// the format's largest coding, an animation's screen standing for its
// frames, a fixed ceiling where the header bounds nothing, and no budget
// from a header that cannot be read.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"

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
  const std::string psdHeader = std::string("8BPS\0\x01", 6) + std::string(6, '\0') +
                                std::string("\0\x03", 2) + Be32(10) + Be32(10) +
                                std::string("\0\x08\0\x03", 4);
  // No colour data, 100 bytes of resources, 1000 of layers, then the
  // merged picture's compression.
  const std::string psd = psdHeader + Be32(0) + Be32(100) + std::string(100, 'r') + Be32(1000) +
                          std::string(1000, 'l') + std::string("\0\x01", 2);
  // The large document format: the layers' length takes 64 bits.
  std::string psb = psd;
  psb[5] = '\x02';
  psb.replace(30 + 4 + 100, 4, Be32(0) + Be32(1000));
  // 120 frames in its acTL chunk, before the image data (CRCs unread).
  const std::string crc(4, 'c');
  const std::string apng = png + crc + Be32(8) + "acTL" + Be32(120) + Be32(0) + crc + Be32(0) + "IDAT";
  const BudgetCase cases[] = {
      {"PNG", png, HeaderFormat::kPng, kFileSlackBytes + 5000 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"GIF, its screen for every frame", gif, HeaderFormat::kGif,
       kFileSlackBytes + kAnimationPixels * kGifBytesPerPixel + kMaxAnimationFrames * kFrameOverheadBytes},
      {"BMP", bmp, HeaderFormat::kBmp, kFileSlackBytes + 2048 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"WebP", webpStill, HeaderFormat::kWebp, kFileSlackBytes + 4096 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"animated WebP, its canvas for every frame", webpAnimated, HeaderFormat::kWebp,
       kFileSlackBytes + kAnimationPixels * kRasterBytesPerPixel + kMaxAnimationFrames * kFrameOverheadBytes},
      {"PPM in text, comments between", "P3\n# by hand\n 4 # wide\n2\n255\n", HeaderFormat::kNetpbm,
       kFileSlackBytes + 8 * kTextSampleBytesPerPixel + kFrameOverheadBytes},
      // A binary raster has one length: the header, the raster and the slack.
      {"PGM raw", "P5 3 3 255\n", HeaderFormat::kNetpbm, 11 + 9 + kFileSlackBytes},
      {"TGA", tga, HeaderFormat::kUnknown, kFileSlackBytes + 600 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"PCX", std::string("\x0A\x05\x01\x08", 4) + Le16(0) + Le16(0) + Le16(639) + Le16(479),
       HeaderFormat::kUnknown, kFileSlackBytes + 307200 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"WBMP", std::string("\0\0\x85\x00\x83\x60", 6), HeaderFormat::kUnknown,
       kFileSlackBytes + 640 * 480 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"PSD, its layers and resources as their sections declare", psd, HeaderFormat::kPsd,
       kFileSlackBytes + 100 * 3 * 2 + kFrameOverheadBytes + 30 + 4 + 100 + 4 + 1000},
      {"PSB, a 64-bit layer length", psb, HeaderFormat::kPsd,
       kFileSlackBytes + 100 * 3 * 2 + kFrameOverheadBytes + 30 + 4 + 100 + 8 + 1000},
      {"PSD whose layers run past its end", psd.substr(0, 600), HeaderFormat::kPsd, 0},
      {"APNG, every frame its acTL declares", apng, HeaderFormat::kPng,
       kFileSlackBytes + 120 * 5000 * kRasterBytesPerPixel + 120 * kFrameOverheadBytes},
      {"PFM", "PF\n7000 7000\n-1.0\n", HeaderFormat::kNetpbm, 18 + 49000000 * 12 + kFileSlackBytes},
      {"Radiance", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 300 +X 400\n", HeaderFormat::kRadiance,
       kFileSlackBytes + 120000 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"JPEG 2000 codestream", std::string("\xFF\x4F\xFF\x51\0\x29\0\0", 8) + Be32(640) + Be32(480) +
       Be32(0) + Be32(0), HeaderFormat::kJ2k, kFileSlackBytes + 307200 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"JP2", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + Be32(8 + 22) + "jp2h" + Be32(22) + "ihdr" +
       Be32(480) + Be32(640) + std::string(6, '\0'), HeaderFormat::kJp2,
       kFileSlackBytes + 307200 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"SGI", std::string("\x01\xDA\x01\x01\0\x03", 6) + std::string("\x01\0\0\xC8\0\x03", 6),
       HeaderFormat::kSgi, kFileSlackBytes + 256 * 200 * kRasterBytesPerPixel + kFrameOverheadBytes},
      {"PFM without a height", "PF\n7000", HeaderFormat::kNetpbm, 0},
      {"Radiance without its size line", "#?RADIANCE\n\nnothing", HeaderFormat::kRadiance, 0},
      {"PNG without its IHDR", png.substr(0, 12), HeaderFormat::kPng, 0},
      {"GIF of an empty screen", std::string("GIF89a\0\0\x10\0", 10), HeaderFormat::kGif, 0},
      {"PPM without a height", "P6 4", HeaderFormat::kNetpbm, 0},
      {"PSD of version 3", std::string("8BPS\0\x03", 6) + std::string(20, '\0'), HeaderFormat::kPsd, 0},
      {"no signature", "hello, world", HeaderFormat::kUnknown, kUnsizedFileBytes},
  };
  for (const BudgetCase& c : cases) {
    MemoryHeaderBytes in(c.header.data(), c.header.size());
    EXPECT_EQ(SniffHeaderFormat(in), c.sniffed) << c.name;
    const std::string name = c.name;
    const HeaderFormat format = name == "TGA"    ? HeaderFormat::kTga
                                : name == "PCX"  ? HeaderFormat::kPcx
                                : name == "WBMP" ? HeaderFormat::kWbmp
                                                 : c.sniffed;
    const std::optional<std::uint64_t> budget = HeaderFileBudget(format, in);
    if (c.budget == 0) {
      EXPECT_FALSE(budget) << c.name;
    } else {
      EXPECT_EQ(budget.value_or(0), c.budget) << c.name;
    }
  }
}

std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string TiffEntry(unsigned tag, unsigned type, unsigned count, unsigned value) {
  return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
}

// A camera raw's layout: a small preview as the page, the sensor data in a
// SubIFD, and private data (layers) in a field of its own. A reader seeks
// to each, so each counts; bytes nothing declares do not.
TEST(FileBudget, ATiffCountsItsSubPicturesAndDeclaredData) {
  constexpr unsigned kSub = 8 + 2 + 4 * 12 + 4;    // after the first directory
  constexpr unsigned kData = kSub + 2 + 2 * 12 + 4;  // after the sub-directory
  constexpr unsigned kDataBytes = 5000;
  const std::string page = Le16(4) + TiffEntry(256, 3, 1, 160) + TiffEntry(257, 3, 1, 120) +
                           TiffEntry(330, 4, 1, kSub) + TiffEntry(37724, 7, kDataBytes, kData) + Le32(0);
  const std::string sub = Le16(2) + TiffEntry(256, 4, 1, 8256) + TiffEntry(257, 4, 1, 5504) + Le32(0);
  const std::string raw = std::string("II*\0", 4) + Le32(8) + page + sub + std::string(kDataBytes, 'd');
  ASSERT_EQ(raw.size(), kData + kDataBytes);
  MemoryHeaderBytes in(raw.data(), raw.size());
  ASSERT_EQ(SniffHeaderFormat(in), HeaderFormat::kTiff);
  EXPECT_EQ(HeaderFileBudget(HeaderFormat::kTiff, in).value_or(0),
            kFileSlackBytes + (160 * 120 + 8256ull * 5504) * kRasterBytesPerPixel + kFrameOverheadBytes +
                kDataBytes);

  // Data said to reach past the end, and a sub-directory pointing at
  // itself, count for nothing and end nothing.
  std::string cut = raw.substr(0, kData + kDataBytes / 2);
  cut.replace(kSub + 2 + 2 * 12, 4, Le32(kSub));
  MemoryHeaderBytes shorter(cut.data(), cut.size());
  EXPECT_EQ(HeaderFileBudget(HeaderFormat::kTiff, shorter).value_or(0),
            kFileSlackBytes + (160 * 120 + 8256ull * 5504) * kRasterBytesPerPixel + kFrameOverheadBytes);
}

// A JPEG of 4 GiB of stray bytes with a marker every MiB: the walk gives
// up after a bounded read instead of reading the whole file.
class StrayJpeg final : public HeaderBytes {
 public:
  std::uint64_t Size() const override { return std::uint64_t{4} << 30; }
  base::ByteReader At(std::uint64_t offset, std::size_t count) override {
    if (offset >= Size()) return {};
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, Size() - offset));
    window_.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t at = offset + i;
      if (at < 2) window_[i] = at == 0 ? 0xFF : 0xD8;
      // A fill byte and a lone marker, which no length follows.
      if (at % (std::uint64_t{1} << 20) == 0 && at != 0) window_[i] = 0xFF;
      if (at % (std::uint64_t{1} << 20) == 1 && at != 1) window_[i] = 0x01;
    }
    read += count;
    return base::ByteReader(window_.data(), window_.size());
  }
  std::uint64_t read = 0;

 private:
  std::vector<std::uint8_t> window_;
};

TEST(FileBudget, TheJpegWalkReadsABoundedAmount) {
  StrayJpeg in;
  EXPECT_FALSE(HeaderFileBudget(HeaderFormat::kJpeg, in));
  EXPECT_LT(in.read, std::uint64_t{2} << 20);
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

namespace LM {
namespace {

// A JPEG 2000 decoder keeps each component apart at 32 bits a sample: past
// four components, and at each component's own sampling, the picture costs
// more than its pixels.
TEST(FileBudget, AJpeg2000PictureCountsItsComponents) {
  auto codestream = [](std::uint32_t side, unsigned components, char sampling) {
    std::string out = std::string("\xFF\x4F\xFF\x51", 4) + Be32(0).substr(2) + Be32(0).substr(2) + Be32(side) +
                      Be32(side) + Be32(0) + Be32(0) + Be32(side) + Be32(side) + Be32(0) + Be32(0) +
                      Be32(components).substr(2);
    for (unsigned c = 0; c < components; ++c) out += std::string("\x07", 1) + sampling + sampling;
    return out;
  };
  struct Case {
    const char* name;
    std::string header;
    std::uint64_t largest;
  } const cases[] = {
      {"three components", codestream(1000, 3, 1), 1000000},
      {"four components", codestream(1000, 4, 1), 1000000},
      {"sixteen components", codestream(1000, 16, 1), 4000000},
      {"sixteen components at half size", codestream(1000, 16, 2), 1000000},
      {"16384 components", codestream(4000, 16384, 1), std::uint64_t{4000} * 4000 * 4096},
      {"components the file does not hold, counted whole", codestream(1000, 16, 2).substr(0, 42 + 3 * 4),
       (4 * 250000 + 12 * 1000000) / 4},
  };
  for (const Case& c : cases) {
    MemoryHeaderBytes in(c.header.data(), c.header.size());
    const auto extent = ProbeDeclaredPictures(HeaderFormat::kJ2k, in, true);
    ASSERT_TRUE(extent) << c.name;
    EXPECT_EQ(extent->largestFrame, c.largest) << c.name;
  }
}

}  // namespace
}  // namespace LM
