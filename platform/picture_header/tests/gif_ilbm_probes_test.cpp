// The GIF and ILBM probes the viewer and the decode helper share, read the
// way each asks: the viewer counts a GIF's frames and takes a GIF without
// an image for damaged; the helper wants an ILBM's whole bitmap header,
// which its library reads.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {
namespace {

// Numbers as each format stores them.
std::string GifNumber(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// ILBM stores numbers big-endian, so IlbmLong(20) gives the bytes 00 00 00 14, its high half
// first.
std::string IlbmShort(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string IlbmLong(std::uint32_t v) { return IlbmShort(v >> 16) + IlbmShort(v & 0xFFFF); }

// An image descriptor: separator 0x2C, left and top at zero, the size, a zero flag byte with no
// local palette, an LZW code size of 2, then an empty block ending the data.
std::string GifImage(unsigned width, unsigned height) {
  return "\x2C" + GifNumber(0) + GifNumber(0) + GifNumber(width) + GifNumber(height) + std::string("\0\x02\0", 3);
}
// The screen's size, then three zero bytes for flags without a global palette, background index
// and aspect, then the images and the 0x3B trailer.
std::string Gif(unsigned width, unsigned height, const std::string& images) {
  return "GIF89a" + GifNumber(width) + GifNumber(height) + std::string(3, '\0') + images + "\x3B";
}

TEST(GifIlbmProbes, GifFramesAreTheLargerOfScreenAndImage) {
  struct Case {
    const char* name;
    std::string file;
    bool allFrames;
    std::optional<DeclaredExtent> extent;
    std::uint64_t images;
  };
  // Each frame counts the larger of screen and image: for the first case the screen's 4 x 3 = 12
  // beats the 2 x 2 image and ties the 4 x 3 one, so 12 + 12 = 24 over two frames.
  const Case cases[] = {
      {"every frame", Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)), true, DeclaredExtent{12, 24, 2}, 2},
      {"the first only", Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)), false, DeclaredExtent{12, 12, 1}, 2},
      {"an image past its screen", Gif(1, 1, GifImage(300, 200)), false, DeclaredExtent{60000, 60000, 1}, 1},
      {"no image: the screen", Gif(4, 4, ""), false, DeclaredExtent{16, 16, 1}, 0},
      {"no GIF", "GIF", false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHeaderBytes in(c.file.data(), c.file.size());
    // A value no case expects, so each case shows the probe writing its count, 0 included when the
    // bytes are no GIF.
    std::uint64_t images = 99;
    const std::optional<DeclaredExtent> got = ProbeGifHeader(in, c.allFrames, &images);
    EXPECT_EQ(images, c.images);
    ASSERT_EQ(got.has_value(), c.extent.has_value());
    if (!got) continue;
    EXPECT_EQ(got->largestFrame, c.extent->largestFrame);
    EXPECT_EQ(got->allFrames, c.extent->allFrames);
    EXPECT_EQ(got->frames, c.extent->frames);
  }
}

TEST(GifIlbmProbes, IlbmSizeFromItsBitmapHeaderWholeOrNot) {
  const std::string form = "FORM" + IlbmLong(0) + "ILBM";
  const std::string size = IlbmShort(30) + IlbmShort(20);
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::uint64_t> sizeOnly, whole;  // pixels found, by each reading
  };
  // The size 30 x 20 gives 600; a chunk with an odd length, as ANNO's 3, takes one pad byte before
  // the next.
  const Case cases[] = {
      {"whole header after another chunk", form + "ANNO" + IlbmLong(3) + "abc" + std::string(1, '\0') + "BMHD" +
                                               IlbmLong(20) + size + std::string(16, '\0'),
       600, 600},
      {"header cut after its size", form + "BMHD" + IlbmLong(20) + size + std::string(6, '\0'), 600, std::nullopt},
      {"header declared short", form + "BMHD" + IlbmLong(4) + size + std::string(16, '\0'), 600, std::nullopt},
      {"size cut", form + "BMHD" + IlbmLong(20) + IlbmShort(30), std::nullopt, std::nullopt},
      {"chunk past the end first", form + "ANNO" + IlbmLong(0xFFFFFFF0u) + "BMHD" + IlbmLong(20) + size, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHeaderBytes in(c.file.data(), c.file.size());
    // Both readings run over the same bytes: the size alone needs BMHD's first four bytes, the
    // whole reading its declared and present 20.
    const std::optional<DeclaredExtent> sizeOnly = ProbeIlbmHeader(in, false);
    const std::optional<DeclaredExtent> whole = ProbeIlbmHeader(in, true);
    ASSERT_EQ(sizeOnly.has_value(), c.sizeOnly.has_value());
    ASSERT_EQ(whole.has_value(), c.whole.has_value());
    if (sizeOnly) {
      EXPECT_EQ(sizeOnly->largestFrame, *c.sizeOnly);
    }
    if (whole) {
      EXPECT_EQ(whole->largestFrame, *c.whole);
    }
  }
}

}  // namespace
}  // namespace LM
