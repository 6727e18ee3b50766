#include "render/picture_budget.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/tests/special_files.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

std::string GifImage(unsigned width, unsigned height) {
  // Descriptor, LZW code size, one empty data sub-block chain.
  return "\x2C" + Le16(0) + Le16(0) + Le16(width) + Le16(height) + std::string("\0\x02\0", 3);
}
std::string Gif(unsigned width, unsigned height, const std::string& images) {
  return "GIF89a" + Le16(width) + Le16(height) + Zeros(3) + images + "\x3B";
}
std::string Dds(std::uint32_t width, std::uint32_t height) {
  return "DDS " + Le32(124) + Le32(0) + Le32(height) + Le32(width);
}
std::string Codestream(std::uint32_t xs, std::uint32_t ys, std::uint32_t xo, std::uint32_t yo) {
  return Be16(0xFF4F) + Be16(0xFF51) + Be16(41) + Be16(0) + Be32(xs) + Be32(ys) + Be32(xo) +
         Be32(yo);
}
std::string Jp2(std::uint32_t width, std::uint32_t height, const std::string& after = "") {
  const std::string ihdr = Be32(22) + "ihdr" + Be32(height) + Be32(width) + Zeros(6);
  return Be32(12) + "jP  " + Be32(0x0D0A870A) + Be32(8 + ihdr.size()) + "jp2h" + ihdr + after;
}
std::string Chunk(const char* type, const std::string& data) {
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Zeros(4);
}
std::string Bmp(std::int32_t width, std::int32_t height) {
  return "BM" + Le32(54) + Zeros(4) + Le32(54) + Le32(40) + Le32(width) + Le32(height) + Le16(1) +
         Le16(24) + Zeros(24);
}

struct ProbeCase {
  const char* name;
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
  bool allFrames;
  // The extent read, when one is expected.
  std::uint64_t largest;
  std::uint64_t frames;
  ImageFailure budget;  // what CheckPixelBudget says
};

std::vector<ProbeCase> ProbeCases() {
  const std::string mngSignature = "\x8AMNG\r\n\x1A\n";
  const std::string pngSignature = "\x89PNG\r\n\x1A\n";
  const std::string iff = "FORM" + Be32(40) + "ILBM";
  const std::uint32_t huge = 0x10000;
  return {
      {"gif frames on their screen", FIF_GIF, Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)), true,
       12, 2, ImageFailure::kNone},
      {"gif first frame only", FIF_GIF, Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)), false, 12, 1,
       ImageFailure::kNone},
      {"gif frame larger than its screen", FIF_GIF, Gif(1, 1, GifImage(60000, 60000)), true,
       3600000000u, 1, ImageFailure::kOverPixelBudget},
      {"gif frames beyond the animation budget", FIF_GIF,
       Gif(8192, 8192, GifImage(1, 1) + GifImage(1, 1) + GifImage(1, 1) + GifImage(1, 1) +
                           GifImage(1, 1)),
       true, 8192u * 8192u, 5, ImageFailure::kOverPixelBudget},
      {"gif without images", FIF_GIF, Gif(4, 4, ""), true, 0, 0, ImageFailure::kDamaged},
      {"gif colour table past the end", FIF_GIF, "GIF89a" + Le16(4) + Le16(4) + "\x87\0\0", true,
       0, 0, ImageFailure::kDamaged},
      {"dds", FIF_DDS, Dds(8, 4), false, 32, 1, ImageFailure::kNone},
      {"dds huge", FIF_DDS, Dds(huge, huge), false, std::uint64_t{huge} * huge, 1,
       ImageFailure::kOverPixelBudget},
      {"dds cut short", FIF_DDS, Dds(8, 4).substr(0, 18), false, 0, 0, ImageFailure::kDamaged},
      {"sgi", FIF_SGI, Be16(474) + Zeros(4) + Be16(5) + Be16(7), false, 35, 1,
       ImageFailure::kNone},
      {"sgi cut short", FIF_SGI, Be16(474) + Zeros(4) + Be16(5), false, 0, 0,
       ImageFailure::kDamaged},
      {"wbmp", FIF_WBMP, std::string("\0\0\x0A\x05", 4), false, 50, 1, ImageFailure::kNone},
      {"wbmp endless number", FIF_WBMP, std::string("\0\0", 2) + std::string(8, '\x81'), false, 0,
       0, ImageFailure::kDamaged},
      {"wbmp huge", FIF_WBMP, std::string("\0\0\x84\x80\x00\x84\x80\x00", 8), false,
       std::uint64_t{huge} * huge, 1, ImageFailure::kOverPixelBudget},
      {"j2k", FIF_J2K, Codestream(20, 10, 0, 0), false, 200, 1, ImageFailure::kNone},
      {"j2k offset past the size", FIF_J2K, Codestream(20, 10, 30, 0), false, 0, 0,
       ImageFailure::kDamaged},
      {"jp2", FIF_JP2, Jp2(4, 3), false, 12, 1, ImageFailure::kNone},
      {"jp2 codestream larger than its header", FIF_JP2,
       Jp2(4, 3, Be32(8 + 24) + "jp2c" + Codestream(huge, huge, 0, 0)), false,
       std::uint64_t{huge} * huge, 1, ImageFailure::kOverPixelBudget},
      {"jp2 box longer than the file", FIF_JP2, Be32(1000) + "jp2h" + Zeros(8), false, 0, 0,
       ImageFailure::kDamaged},
      {"mng", FIF_MNG, mngSignature + Chunk("MHDR", Be32(6) + Be32(6) + Zeros(20)), false, 36, 1,
       ImageFailure::kNone},
      {"mng embedded picture larger than the file's header", FIF_MNG,
       mngSignature + Chunk("MHDR", Be32(6) + Be32(6) + Zeros(20)) +
           Chunk("IHDR", Be32(huge) + Be32(huge) + Zeros(5)),
       false, std::uint64_t{huge} * huge, 1, ImageFailure::kOverPixelBudget},
      {"iff", FIF_IFF, iff + "BMHD" + Be32(20) + Be16(3) + Be16(3) + Zeros(16), false, 9, 1,
       ImageFailure::kNone},
      {"iff chunk past the end", FIF_IFF, iff + "ANNO" + Be32(0xFFFFFFF0u) + "BMHD", false, 0, 0,
       ImageFailure::kDamaged},
      {"pict", FIF_PICT, Be16(0) + Be16(0) + Be16(0) + Be16(10) + Be16(20), false, 200, 1,
       ImageFailure::kNone},
      {"pict frame after the preamble", FIF_PICT,
       Zeros(512) + Be16(0) + Be16(0) + Be16(0) + Be16(32000) + Be16(32000), false,
       32000u * 32000u, 1, ImageFailure::kOverPixelBudget},
      {"xbm", FIF_XBM, "#define a_width 8\n#define a_height 2\n", false, 16, 1,
       ImageFailure::kNone},
      {"xbm without a height", FIF_XBM, "#define a_width 8\n", false, 0, 0,
       ImageFailure::kDamaged},
      {"koala has one size", FIF_KOALA, Zeros(4), false, 64000, 1, ImageFailure::kNone},
      {"bmp header read by the decoder", FIF_BMP, Bmp(3, 2), false, 6, 1, ImageFailure::kNone},
      {"bmp huge", FIF_BMP, Bmp(100000, -100000), false, 10000000000u, 1,
       ImageFailure::kOverPixelBudget},
      {"png cut short", FIF_PNG, pngSignature + Be32(13) + "IH", false, 0, 0,
       ImageFailure::kDamaged},
      {"unknown format", FIF_UNKNOWN, "anything", false, 0, 0, ImageFailure::kNotAPicture},
  };
}

TEST(PictureBudgetTest, ProbeTable) {
  for (const ProbeCase& c : ProbeCases()) {
    SCOPED_TRACE(c.name);
    const PictureSource source = PictureSource::Memory(c.bytes.data(), c.bytes.size());
    const auto extent = ProbeDeclaredExtent(c.fif, source, c.allFrames);
    if (c.largest > 0) {
      ASSERT_TRUE(extent.ok()) << ImageFailureLogText(extent.failure());
      EXPECT_EQ(extent->largestFrame, c.largest);
      EXPECT_EQ(extent->frames, c.frames);
      EXPECT_EQ(extent->allFrames, c.largest * c.frames);
    } else {
      EXPECT_FALSE(extent.ok());
      EXPECT_EQ(extent.failure(), c.budget);
    }
    EXPECT_EQ(CheckPixelBudget(c.fif, source, c.allFrames), c.budget);
  }
}

// A file is probed through its descriptor and only when it is regular.
TEST(PictureBudgetTest, FilesAreProbedOnlyWhenRegular) {
  lumo::test::ScopedTempDir dir;
  const auto gif = dir.WriteFile("a.gif", Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)));
  const auto extent = ProbeDeclaredExtent(FIF_GIF, PictureSource::File(gif.string()), true);
  ASSERT_TRUE(extent.ok());
  EXPECT_EQ(extent->allFrames, 24u);
  EXPECT_EQ(IdentifyPicture(PictureSource::File(gif.string())), FIF_GIF);

  // Pages of different sizes, read header by header through the descriptor.
  const auto tiff = dir.path() / "pages.tif";
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_TIFF, tiff, {16, 32}));
  const auto pages = ProbeDeclaredExtent(FIF_TIFF, PictureSource::File(tiff.string()), true);
  ASSERT_TRUE(pages.ok());
  EXPECT_EQ(pages->frames, 2u);
  EXPECT_EQ(pages->largestFrame, 1024u);
  EXPECT_EQ(pages->allFrames, 1280u);

  EXPECT_EQ(CheckPixelBudget(FIF_GIF, PictureSource::File((dir.path() / "none.gif").string()),
                             true),
            ImageFailure::kUnreadable);
  int socketFd = -1;
  const auto files = lumo::test::MakeSpecialFiles(dir.path(), &socketFd);
  for (const auto& special : files) {
    SCOPED_TRACE(special.kind);
    const PictureSource source = PictureSource::File(special.path.string());
    ImageFailure failure = ImageFailure::kNone;
    FREE_IMAGE_FORMAT fif = FIF_GIF;
    EXPECT_TRUE(lumo::test::FinishesWithin(
        [&] {
          failure = CheckPixelBudget(FIF_PNG, source, false);
          fif = IdentifyPicture(source);
        },
        files.front().path));
    EXPECT_EQ(failure, ImageFailure::kNotRegularFile);
    EXPECT_EQ(fif, FIF_UNKNOWN);
  }
  if (socketFd >= 0) ::close(socketFd);
}

}  // namespace
}  // namespace LM
