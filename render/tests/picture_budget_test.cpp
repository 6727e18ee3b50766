/*
 * Builds minimal byte headers for many picture formats and checks what ProbeDeclaredExtent and
 * CheckPixelBudget make of them. ProbeDeclaredExtent reports the largest declared frame, the frame
 * count and the total pixels, or else the failure. CheckPixelBudget gives the verdict on the same
 * source. A table of in-memory cases covers sizes at their field limits, frames beyond the budget
 * and truncated or inconsistent headers. A second test reads through real paths: regular files are
 * probed, a missing one is unreadable, and special files are refused as not regular without
 * hanging.
 */
#include "render/decode/picture_budget.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/tests/special_files.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// Big-endian puts the high byte first; Be32 joins two Be16 halves, so Be32(0x0D0A870A) gives 0D 0A
// 87 0A.
std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Padding for header fields that the probe does not read.
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

// Fields in order: separator 0x2C, left and top 0, then width and height. A packed byte of 0 means
// no local colour table, followed by LZW code size 2 and an empty sub-block terminator.
std::string GifImage(unsigned width, unsigned height) {
  // Descriptor, LZW code size, one empty data sub-block chain.
  return "\x2C" + Le16(0) + Le16(0) + Le16(width) + Le16(height) + std::string("\0\x02\0", 3);
}
// The logical screen size comes first. The three zero bytes are the packed field (no global colour
// table), the background index and the aspect ratio; 0x3B is the trailer.
std::string Gif(unsigned width, unsigned height, const std::string& images) {
  return "GIF89a" + Le16(width) + Le16(height) + Zeros(3) + images + "\x3B";
}
// Magic, header size 124 and flags 0, then height before width. The "cut short" case keeps 18
// bytes, which ends two bytes into the width.
std::string Dds(std::uint32_t width, std::uint32_t height) {
  return "DDS " + Le32(124) + Le32(0) + Le32(height) + Le32(width);
}
// SOC and SIZ markers, then Lsiz 41 and Rsiz 0, then image size and image offset. In the table, an
// X offset of 30 past a size of 20 is damaged, while 20 x 10 at offset 0 gives 200.
std::string Codestream(std::uint32_t xs, std::uint32_t ys, std::uint32_t xo, std::uint32_t yo) {
  return Be16(0xFF4F) + Be16(0xFF51) + Be16(41) + Be16(0) + Be32(xs) + Be32(ys) + Be32(xo) +
         Be32(yo);
}
// A signature box, then a jp2h superbox holding a 22-byte ihdr box (8 header bytes, height, width
// and 6 zero bytes), so jp2h is 30 bytes long. `after` appends further boxes, such as a jp2c
// codestream declaring a different size.
std::string Jp2(std::uint32_t width, std::uint32_t height, const std::string& after = "") {
  const std::string ihdr = Be32(22) + "ihdr" + Be32(height) + Be32(width) + Zeros(6);
  return Be32(12) + "jP  " + Be32(0x0D0A870A) + Be32(8 + ihdr.size()) + "jp2h" + ihdr + after;
}
// A PNG/MNG-style chunk: length of data only, type, data, then four zero bytes where the CRC goes.
std::string Chunk(const char* type, const std::string& data) {
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Zeros(4);
}
// A 14-byte file header (size and pixel offset both 54), then a 40-byte info header. Width and
// height are signed; 1 plane and 24 bits are followed by 24 zero bytes for the remaining fields.
std::string Bmp(std::int32_t width, std::int32_t height) {
  return "BM" + Le32(54) + Zeros(4) + Le32(54) + Le32(40) + Le32(width) + Le32(height) + Le16(1) +
         Le16(24) + Zeros(24);
}

// A JPEG header: SOI, the given segments, a one-component frame header of
// the given type, then the start of a scan.
std::string JpegSegment(unsigned type, const std::string& payload) {
  // The length field counts its own two bytes but not the FF marker pair.
  return "\xFF" + std::string(1, char(type)) + Be16(unsigned(payload.size() + 2)) + payload;
}
// The frame payload holds precision 8, height, width and one component (id 1, sampling 0x11, table
// 0). It is followed by a one-component scan header and EOI. `frameType` selects the SOF marker,
// e.g. 0xC2 progressive.
std::string Jpeg(unsigned width, unsigned height, unsigned frameType = 0xC0,
                 const std::string& before = "") {
  return "\xFF\xD8" + before +
         JpegSegment(frameType, "\x08" + Be16(height) + Be16(width) + std::string("\x01\x01\x11\0", 4)) +
         JpegSegment(0xDA, std::string("\x01\x01\0\0\x3F\0", 6)) + "\xFF\xD9";
}
// Signature, then IHDR with `length` (13 is the only valid value, and 14 is damaged in the table).
// It carries width, height, depth 8 and colour type 2, then zeros for the CRC.
std::string Png(std::uint32_t width, std::uint32_t height, std::uint32_t length = 13) {
  return "\x89PNG\r\n\x1A\n" + Be32(length) + "IHDR" + Be32(width) + Be32(height) +
         std::string("\x08\x02\0\0\0", 5) + Zeros(4);
}
// The OS/2 core header is 12 bytes with 16-bit sides, so the file and pixel offset are 14 + 12 =
// 26.
std::string BmpCore(unsigned width, unsigned height) {
  return "BM" + Le32(26) + Zeros(4) + Le32(26) + Le32(12) + Le16(width) + Le16(height) + Le16(1) +
         Le16(24);
}
// The RIFF size counts the "WEBP" tag plus the chunk, not the first eight bytes.
std::string Riff(const std::string& chunk) {
  return "RIFF" + Le32(std::uint32_t(chunk.size() + 4)) + "WEBP" + chunk;
}
// Three zero frame-tag bytes, then the start code, then 16-bit width and height. Passing another
// `start` makes the chunk damaged.
std::string Vp8(unsigned width, unsigned height, const char* start = "\x9D\x01\x2A") {
  return Riff("VP8 " + Le32(10) + Zeros(3) + start + Le16(width) + Le16(height));
}
std::string Vp8l(unsigned width, unsigned height) {
  // The sides are stored minus one in 14-bit fields; 16384 x 16384 gives 0x3FFF | 0x3FFF << 14 =
  // 0x0FFFFFFF, the largest lossless canvas.
  const std::uint32_t bits = (width - 1) | (height - 1) << 14;
  return Riff("VP8L" + Le32(5) + "\x2F" + Le32(bits));
}
std::string Vp8x(std::uint32_t width, std::uint32_t height) {
  // Four flag and reserved bytes, then canvas sides minus one in 24-bit little-endian, so 1 << 24
  // gives 0xFFFFFF, the largest value.
  auto u24 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16)}; };
  return Riff("VP8X" + Le32(10) + Zeros(4) + u24(width - 1) + u24(height - 1));
}
// A little-endian TIFF entry of one SHORT or LONG value.
std::string TiffEntry(unsigned tag, unsigned type, std::uint32_t value) {
  // Type 3 is SHORT, padded by two zero bytes to fill the 4-byte value field; any other type
  // writes a 4-byte LONG.
  return Le16(tag) + Le16(type) + Le32(1) + (type == 3 ? Le16(value) + Zeros(2) : Le32(value));
}
// A directory of width and height at `at`, pointing on to `next`.
std::string TiffDirectory(std::uint32_t width, std::uint32_t height, std::uint32_t next,
                          unsigned type = 3) {
  // Tag 256 is width and 257 is height. A directory is 2 + 12 + 12 + 4 = 30 bytes, so one at
  // offset 8 is followed by the next at 38.
  return Le16(2) + TiffEntry(256, type, width) + TiffEntry(257, type, height) + Le32(next);
}
// "II" marks little-endian, 42 is the TIFF version, and `first` defaults to 8, right after this
// header.
std::string Tiff(const std::string& directories, std::uint32_t first = 8) {
  return "II" + Le16(42) + Le32(first) + directories;
}
// An icon of `count` directory entries, each pointing to the same picture.
// Its records say 16 x 16, or with `side` 0, 256 and more.
std::string Ico(unsigned count, const std::string& picture, std::uint32_t offset = 0, char side = 16) {
  // Reserved 0 and type 1, then the entry count; a count beyond the bytes present is damaged in
  // the table.
  std::string out = Le16(0) + Le16(1) + Le16(count);
  // By default every entry points just past the directory, 6 bytes of header plus 16 per entry.
  const std::uint32_t at = offset ? offset : 6 + 16 * count;
  for (unsigned i = 0; i < count; ++i) {
    // The width and height bytes are `side`, where 0 means 256. Six zero bytes cover colour count,
    // reserved, planes and bit count, followed by the data size and offset.
    out += std::string(2, side) + Zeros(6) + Le32(std::uint32_t(picture.size())) + Le32(at);
  }
  return out + picture;
}
// A 32-bit picture, its rows and mask all clear.
std::string IconDib(std::int32_t width, std::int32_t height) {
  // An icon DIB declares twice its rows, colour plus AND mask. For 16 x 32 that is 16 rows:
  // 16*16*4 = 1024 pixel bytes plus 16 mask rows of (16+31)/32*4 = 4 bytes each. A height of 1
  // yields 0 rows, which the table expects to be damaged.
  const std::size_t rows = static_cast<std::size_t>(std::abs(height) / 2);
  return Le32(40) + Le32(std::uint32_t(width)) + Le32(std::uint32_t(height)) + Le16(1) + Le16(32) +
         Zeros(24) + Zeros(rows * static_cast<std::size_t>(width) * 4 + rows * ((width + 31) / 32 * 4));
}

struct ProbeCase {
  const char* name;
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
  // Passed to the probe to ask for every frame rather than the first alone.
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
  // 65536 squared is 2^32 pixels, over the budget in every case that uses it.
  const std::uint32_t huge = 0x10000;
  // For GIF, each frame counts at the screen size unless it is larger: 2 x 2 and 4 x 3 frames on a
  // 4 x 3 screen give 12 each, while a 60000-square frame on a 1 x 1 screen gives 3.6e9. The "bmp
  // lowest height" case expects |INT32_MIN| rows, 2 x 2^31. "big tiff" uses version 43, 8-byte
  // offsets, the first directory at 16, an 8-byte count of 2 and 20-byte entries, giving 9 x 7 =
  // 63.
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
      {"bmp", FIF_BMP, Bmp(3, 2), false, 6, 1, ImageFailure::kNone},
      {"bmp huge", FIF_BMP, Bmp(100000, -100000), false, 10000000000u, 1,
       ImageFailure::kOverPixelBudget},
      {"png cut short", FIF_PNG, pngSignature + Be32(13) + "IH", false, 0, 0,
       ImageFailure::kDamaged},
      // Headers read by our own code, never by a decoder: each size field
      // at its limits, counts past their segment, offsets past the end.
      {"jpeg baseline", FIF_JPEG, Jpeg(640, 480), false, 307200, 1, ImageFailure::kNone},
      {"jpeg progressive 65000 square", FIF_JPEG, Jpeg(65000, 65000, 0xC2), false,
       65000ull * 65000ull, 1, ImageFailure::kOverPixelBudget},
      {"jpeg largest sides", FIF_JPEG, Jpeg(65535, 65535, 0xC1), false, 65535ull * 65535ull, 1,
       ImageFailure::kOverPixelBudget},
      {"jpeg one pixel", FIF_JPEG, Jpeg(1, 1), false, 1, 1, ImageFailure::kNone},
      {"jpeg height left to a later marker", FIF_JPEG, Jpeg(640, 0), false, 0, 0,
       ImageFailure::kDamaged},
      {"jpeg frame after other segments and stray bytes", FIF_JPEG,
       Jpeg(30, 20, 0xC0, JpegSegment(0xE1, "Exif") + "junk" + JpegSegment(0xDB, Zeros(65))),
       false, 600, 1, ImageFailure::kNone},
      {"jpeg segment longer than the file", FIF_JPEG,
       "\xFF\xD8\xFF\xE1" + Be16(0xFFFF) + "Exif", false, 0, 0, ImageFailure::kDamaged},
      {"jpeg scan before any frame", FIF_JPEG,
       "\xFF\xD8" + JpegSegment(0xDA, Zeros(6)) + JpegSegment(0xC0, Zeros(15)), false, 0, 0,
       ImageFailure::kDamaged},
      {"jpeg segment length below its own size", FIF_JPEG,
       "\xFF\xD8\xFF\xE0" + Be16(1) + Jpeg(4, 4).substr(2), false, 0, 0,
       ImageFailure::kDamaged},
      {"png", FIF_PNG, Png(300, 200), false, 60000, 1, ImageFailure::kNone},
      {"png widest", FIF_PNG, Png(0x7FFFFFFF, 1), false, 0x7FFFFFFFull, 1,
       ImageFailure::kOverPixelBudget},
      {"png width past 2^31", FIF_PNG, Png(0x80000000u, 1), false, 0, 0, ImageFailure::kDamaged},
      {"png zero height", FIF_PNG, Png(4, 0), false, 0, 0, ImageFailure::kDamaged},
      {"png header chunk of another length", FIF_PNG, Png(4, 4, 14), false, 0, 0,
       ImageFailure::kDamaged},
      {"bmp os/2 core header", FIF_BMP, BmpCore(70, 30), false, 2100, 1, ImageFailure::kNone},
      {"bmp lowest height", FIF_BMP, Bmp(2, INT32_MIN), false, 2ull << 31, 1,
       ImageFailure::kOverPixelBudget},
      {"bmp negative width", FIF_BMP, Bmp(-5, 5), false, 0, 0, ImageFailure::kDamaged},
      {"bmp zero height", FIF_BMP, Bmp(5, 0), false, 0, 0, ImageFailure::kDamaged},
      {"bmp unknown header size", FIF_BMP, "BM" + Le32(54) + Zeros(8) + Le32(41) + Zeros(8), false,
       0, 0, ImageFailure::kDamaged},
      {"webp lossy", FIF_WEBP, Vp8(320, 240), false, 76800, 1, ImageFailure::kNone},
      {"webp lossy without its start code", FIF_WEBP, Vp8(320, 240, "\x9D\x01\x2B"), false, 0,
       0, ImageFailure::kDamaged},
      {"webp lossless largest", FIF_WEBP, Vp8l(16384, 16384), false, 16384ull * 16384ull, 1,
       ImageFailure::kOverPixelBudget},
      {"webp extended canvas largest", FIF_WEBP, Vp8x(1u << 24, 1u << 24), false,
       (1ull << 24) * (1ull << 24), 1, ImageFailure::kOverPixelBudget},
      {"webp unknown first chunk", FIF_WEBP, Riff("ALPH" + Le32(4) + Zeros(4)), false, 0, 0,
       ImageFailure::kDamaged},
      {"tiff", FIF_TIFF, Tiff(TiffDirectory(40, 30, 0)), false, 1200, 1, ImageFailure::kNone},
      {"tiff long sides at their limit", FIF_TIFF, Tiff(TiffDirectory(0xFFFFFFFFu, 2, 0, 4)),
       false, 0x1FFFFFFFEull, 1, ImageFailure::kOverPixelBudget},
      {"tiff pages", FIF_TIFF, Tiff(TiffDirectory(8, 8, 38) + TiffDirectory(8, 8, 0)), true, 64,
       2, ImageFailure::kNone},
      {"tiff pages that loop end at the loop", FIF_TIFF,
       Tiff(TiffDirectory(8, 8, 38) + TiffDirectory(8, 8, 8)), true, 64, 2, ImageFailure::kNone},
      {"tiff first directory past the end", FIF_TIFF, Tiff(TiffDirectory(8, 8, 0), 4000), false,
       0, 0, ImageFailure::kDamaged},
      {"tiff entry count past the file", FIF_TIFF, Tiff(Le16(0xFFFF) + TiffEntry(256, 3, 8)),
       false, 0, 0, ImageFailure::kDamaged},
      {"tiff directory without a height", FIF_TIFF,
       Tiff(Le16(1) + TiffEntry(256, 3, 8) + Le32(0)), false, 0, 0, ImageFailure::kDamaged},
      {"big tiff", FIF_TIFF,
       "II" + Le16(43) + Le16(8) + Le16(0) + Le32(16) + Le32(0) + Le32(2) + Le32(0) +
           Le16(256) + Le16(4) + Le32(1) + Le32(0) + Le32(9) + Le32(0) + Le16(257) + Le16(4) +
           Le32(1) + Le32(0) + Le32(7) + Le32(0) + Zeros(8),
       false, 63, 1, ImageFailure::kNone},
      {"icon picture", FIF_ICO, Ico(1, IconDib(16, 32)), false, 256, 1, ImageFailure::kNone},
      {"icon pictures", FIF_ICO, Ico(3, IconDib(16, 32)), true, 256, 3, ImageFailure::kNone},
      {"icon holding a huge png", FIF_ICO, Ico(1, Png(100000, 100000), 0, 0), false,
       10000000000ull, 1, ImageFailure::kOverPixelBudget},
      {"icon count past the file", FIF_ICO, Le16(0) + Le16(1) + Le16(0xFFFF) + Zeros(16), true, 0,
       0, ImageFailure::kDamaged},
      {"icon picture offset past the end", FIF_ICO, Ico(1, IconDib(16, 32), 100000), false, 0, 0,
       ImageFailure::kDamaged},
      {"icon picture of no rows", FIF_ICO, Ico(1, IconDib(16, 1)), false, 0, 0,
       ImageFailure::kDamaged},
      {"unknown format", FIF_UNKNOWN, "anything", false, 0, 0, ImageFailure::kNotAPicture},
  };
}

TEST(PictureBudgetTest, ProbeTable) {
  for (const ProbeCase& c : ProbeCases()) {
    SCOPED_TRACE(c.name);
    // The source refers to `c.bytes`, which lives in the table for the whole loop iteration.
    const PictureSource source = PictureSource::Memory(c.bytes.data(), c.bytes.size());
    const auto extent = ProbeDeclaredExtent(c.fif, source, c.allFrames);
    if (c.largest > 0) {
      ASSERT_TRUE(extent.ok()) << ImageFailureLogText(extent.failure());
      EXPECT_EQ(extent->largestFrame, c.largest);
      EXPECT_EQ(extent->frames, c.frames);
      // The check holds here because every table case repeats one frame size; the file test below
      // has pages of different sizes.
      EXPECT_EQ(extent->allFrames, c.largest * c.frames);
    } else {
      EXPECT_FALSE(extent.ok());
      EXPECT_EQ(extent.failure(), c.budget);
    }
    // The budget verdict is checked for every case, including those the probe accepts, where it
    // may still be over budget.
    EXPECT_EQ(CheckPixelBudget(c.fif, source, c.allFrames), c.budget);
  }
}

// A file is probed through its descriptor and only when it is regular.
TEST(PictureBudgetTest, FilesAreProbedOnlyWhenRegular) {
  lumo::test::ScopedTempDir dir;
  // Two frames on a 4 x 3 screen, each counted as 12.
  const auto gif = dir.WriteFile("a.gif", Gif(4, 3, GifImage(2, 2) + GifImage(4, 3)));
  const auto extent = ProbeDeclaredExtent(FIF_GIF, PictureSource::File(gif.string()), true);
  ASSERT_TRUE(extent.ok());
  EXPECT_EQ(extent->allFrames, 24u);
  EXPECT_EQ(IdentifyPicture(PictureSource::File(gif.string())), FIF_GIF);

  // Pages of different sizes, read header by header through the descriptor.
  const auto tiff = dir.path() / "pages.tif";
  // Pages of 16 and 32 squares, i.e. 256 and 1024 pixels: the largest is 1024, and the total is
  // their sum, 1280, not 1024 x 2.
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_TIFF, tiff, {16, 32}));
  const auto pages = ProbeDeclaredExtent(FIF_TIFF, PictureSource::File(tiff.string()), true);
  ASSERT_TRUE(pages.ok());
  EXPECT_EQ(pages->frames, 2u);
  EXPECT_EQ(pages->largestFrame, 1024u);
  EXPECT_EQ(pages->allFrames, 1280u);

  // A path that does not exist is unreadable, which differs from a damaged or non-regular file.
  EXPECT_EQ(CheckPixelBudget(FIF_GIF, PictureSource::File((dir.path() / "none.gif").string()),
                             true),
            ImageFailure::kUnreadable);
  // Filled in with a listening socket's descriptor when one is made; it is closed at the end.
  int socketFd = -1;
  const auto files = lumo::test::MakeSpecialFiles(dir.path(), &socketFd);
  for (const auto& special : files) {
    SCOPED_TRACE(special.kind);
    const PictureSource source = PictureSource::File(special.path.string());
    // Both results start at values neither call should return, so the checks below prove that the
    // calls overwrote them.
    ImageFailure failure = ImageFailure::kNone;
    FREE_IMAGE_FORMAT fif = FIF_GIF;
    // Run under a time limit, so that a special file which would block an open or a read fails
    // this expectation instead of hanging the test.
    EXPECT_TRUE(lumo::test::FinishesWithin(
        [&] {
          // Any format may be passed: the file's kind decides the result before its bytes are
          // read.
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
