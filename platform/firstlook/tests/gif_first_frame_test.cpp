/*
 * Tests DecodeFirstGifFrame and ReadFirstGifFrame against GIFs built in memory with giflib's
 * encoder. Each test describes its frames as Frame values. Encode writes them through the
 * WriteInto callback into a byte vector, and the test compares the decoded failure and packed
 * 0xRRGGBB pixels with Expected, which looks each index up in a colour table. Damaged inputs come
 * from patching or cutting a good encoding at fixed GIF offsets with the small byte helpers. Every
 * refused case must also leave the pixel vector empty.
 */
#include "platform/firstlook/gif_first_frame.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace LM::firstlook {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colours = std::vector<GifColorType>;

// One image for Encode: its place on the screen, its palette indices and the flags that decide
// which extra blocks giflib writes before it.
struct Frame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Bytes indices;  // width * height, rows top to bottom
  Colours local;  // empty: the global map
  bool interlace = false;
  int transparent = NO_TRANSPARENT_COLOR;  // written in a control block when set
};

// Output callback for EGifOpen: appends each chunk giflib emits to the vector passed as user data,
// and returns the full size so giflib sees every byte as written.
int WriteInto(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// A GIF written by giflib's encoder; interlaced frames are handed over in
// pass order, as the format stores them.
Bytes Encode(int width, int height, const Colours& global, const std::vector<Frame>& frames) {
  Bytes out;
  int error = 0;
  // The encoder's output goes only through WriteInto into out, so the finished GIF is whatever out
  // holds after EGifCloseFile.
  GifFileType* gif = EGifOpen(&out, WriteInto, &error);
  EXPECT_NE(gif, nullptr);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* screen_map =
      global.empty() ? nullptr : GifMakeMapObject(static_cast<int>(global.size()), global.data());
  // Colour resolution 8 and background index 0; with an empty global list, screen_map is null and
  // the screen descriptor has no global colour map.
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, screen_map), GIF_OK);
  GifFreeMapObject(screen_map);
  for (const Frame& frame : frames) {
    // A frame with a transparent index gets a graphics control extension just before its image
    // descriptor, so the index applies to that frame only.
    if (frame.transparent != NO_TRANSPARENT_COLOR) {
      GraphicsControlBlock control{};
      control.TransparentColor = frame.transparent;
      GifByteType block[4];
      const std::size_t length = EGifGCBToExtension(&control, block);
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block),
                GIF_OK);
    }
    ColorMapObject* map =
        frame.local.empty()
            ? nullptr
            : GifMakeMapObject(static_cast<int>(frame.local.size()), frame.local.data());
    EXPECT_EQ(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                               frame.interlace, map),
              GIF_OK);
    GifFreeMapObject(map);
    std::vector<int> order;
    if (frame.interlace) {
      // Interlaced rows are written in the four GIF passes. For 19 rows: pass one is 0, 8, 16;
      // pass two is 4, 12; pass three is 2, 6, 10, 14, 18; pass four is the nine odd rows, 19 in
      // all.
      constexpr int kStart[] = {0, 4, 2, 1};
      constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < frame.height; y += kStep[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (const int y : order) {
      // indices holds rows top to bottom, so row y is the width bytes starting at y * width,
      // whatever order the rows are written in.
      Bytes row(frame.indices.begin() + y * frame.width,
                frame.indices.begin() + (y + 1) * frame.width);
      EXPECT_EQ(EGifPutLine(gif, row.data(), frame.width), GIF_OK);
    }
  }
  // Closing writes the trailer. A GIF with no frames still gets a screen descriptor and trailer,
  // which the refusal cases use.
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  return out;
}

// kFourRgb is kFour packed as 0xRRGGBB in the same order, which is the form the decoder's pixels
// are compared in.
const Colours kFour = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {10, 20, 30}};
const std::vector<std::uint32_t> kFourRgb = {0x000000, 0xFF0000, 0x0080FF, 0x0A141E};

// Every index of the four-colour map, in a pattern no row or column repeats.
Frame FullFrame(int width, int height) {
  Frame frame{0, 0, width, height, {}, {}, false, NO_TRANSPARENT_COLOR};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      frame.indices.push_back(static_cast<std::uint8_t>((x + 2 * y + x * y) % 4));
  }
  return frame;
}

// Looks each palette index up in rgb, giving the decoder's expected output in row order.
std::vector<std::uint32_t> Expected(const Frame& frame, const std::vector<std::uint32_t>& rgb) {
  std::vector<std::uint32_t> pixels;
  for (const std::uint8_t index : frame.indices) pixels.push_back(rgb[index]);
  return pixels;
}

GifFrameResult Decode(const Bytes& bytes) {
  return DecodeFirstGifFrame(bytes.data(), bytes.size());
}

// Both runs compare against the same row-order pixels, so an interlaced frame passes only if the
// decoder puts each pass's rows back in their places.
TEST(GifFirstFrameTest, DecodesPlainAndInterlacedFramesPixelExact) {
  for (const bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "plain");
    Frame frame = FullFrame(5, 19);  // 19 rows: every pass has rows, the last ones short
    frame.interlace = interlace;
    const GifFrameResult result = Decode(Encode(5, 19, kFour, {frame}));
    ASSERT_EQ(result.failure, GifFrameFailure::kNone) << GifFrameFailureText(result.failure);
    EXPECT_EQ(result.picture.width, 5);
    EXPECT_EQ(result.picture.height, 19);
    EXPECT_EQ(result.picture.pixels, Expected(frame, kFourRgb));
  }
}

// Every colour in local differs from kFour, so any pixel taken from the global map would show.
TEST(GifFirstFrameTest, TakesTheLocalMapOverTheGlobalOne) {
  const Colours local = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {250, 251, 252}};
  Frame frame = FullFrame(4, 3);
  frame.local = local;
  const GifFrameResult with_local = Decode(Encode(4, 3, kFour, {frame}));
  ASSERT_EQ(with_local.failure, GifFrameFailure::kNone);
  EXPECT_EQ(with_local.picture.pixels, Expected(frame, {0x010203, 0x040506, 0x070809, 0xFAFBFC}));

  // Only a local map at all is enough.
  const GifFrameResult only_local = Decode(Encode(4, 3, {}, {frame}));
  // With no global map in the file, the frame's own map alone must give the same pixels.
  ASSERT_EQ(only_local.failure, GifFrameFailure::kNone);
  EXPECT_EQ(only_local.picture.pixels, with_local.picture.pixels);
}

// The second frame covers only part of the screen and uses its transparent index 1. Reading it
// would refuse the file, so a clean result shows that decoding stops after the first frame.
TEST(GifFirstFrameTest, ReadsOnlyTheFirstFrame) {
  const Frame first = FullFrame(6, 4);
  Frame second = FullFrame(3, 2);  // partial and transparent: refused if it were read
  second.left = 2;
  second.transparent = 1;
  Bytes bytes = Encode(6, 4, kFour, {first, second});
  const GifFrameResult whole = Decode(bytes);
  ASSERT_EQ(whole.failure, GifFrameFailure::kNone);
  EXPECT_EQ(whole.picture.pixels, Expected(first, kFourRgb));

  // The second frame cut off in its pixel data, then garbage after it.
  bytes.resize(bytes.size() - 4);
  // Dropping four bytes removes the trailer and the end of the second frame's data. The bytes
  // appended after that belong to no valid block.
  bytes.insert(bytes.end(), {0xFF, 0x00, 0x13});
  const GifFrameResult damaged_second = Decode(bytes);
  ASSERT_EQ(damaged_second.failure, GifFrameFailure::kNone);
  EXPECT_EQ(damaged_second.picture.pixels, whole.picture.pixels);
}

TEST(GifFirstFrameTest, TransparentIndexCountsOnlyWhenUsed) {
  Frame frame = FullFrame(4, 4);
  // Index 3 is remapped to 2 everywhere, so the declared transparent index appears in no pixel and
  // must not cause a refusal.
  for (std::uint8_t& index : frame.indices) index = index == 3 ? 2 : index;  // 3 is never used
  frame.transparent = 3;
  const GifFrameResult unused = Decode(Encode(4, 4, kFour, {frame}));
  ASSERT_EQ(unused.failure, GifFrameFailure::kNone);
  EXPECT_EQ(unused.picture.pixels, Expected(frame, kFourRgb));

  // A single use of the transparent index, even at the last pixel, is enough to refuse the frame.
  frame.indices.back() = 3;  // the very last pixel
  EXPECT_EQ(Decode(Encode(4, 4, kFour, {frame})).failure, GifFrameFailure::kTransparent);
}

// The screen descriptor's packed byte and the global map that follows it.
constexpr std::size_t kPackedAt = 10;
// The 13 bytes before the map are the 6-byte signature, the 4-byte screen size, the packed byte,
// the background index and the aspect byte.
constexpr std::size_t kMapAt = 13;

// The low three bits n of the packed byte declare 2^(n+1) colours. With kept_colours_log2 = 1 the
// field becomes 0 (two colours) and map bytes 19 to 24 are erased, so the image data follows at
// once.
Bytes WithGlobalMapCutTo(Bytes bytes, int kept_colours_log2, std::size_t colours_before) {
  const std::size_t kept = std::size_t{1} << kept_colours_log2;
  bytes[kPackedAt] = static_cast<std::uint8_t>((bytes[kPackedAt] & 0xF8) | (kept_colours_log2 - 1));
  bytes.erase(bytes.begin() + static_cast<long>(kMapAt + 3 * kept),
              bytes.begin() + static_cast<long>(kMapAt + 3 * colours_before));
  return bytes;
}

Bytes WithoutGlobalMap(Bytes bytes, std::size_t colours) {
  // Clears the global-map flag and the size bits and keeps the bits between them, then erases the
  // map so the next block follows the screen descriptor directly.
  bytes[kPackedAt] &= 0x78;
  bytes.erase(bytes.begin() + static_cast<long>(kMapAt),
              bytes.begin() + static_cast<long>(kMapAt + 3 * colours));
  return bytes;
}

// GIF sizes and offsets are little-endian 16-bit, low byte first.
Bytes WithLe16(Bytes bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  return bytes;
}

Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

TEST(GifFirstFrameTest, RefusesWithTheReason) {
  const Frame full = FullFrame(16, 16);
  const Bytes good = Encode(16, 16, kFour, {full});
  // Header, four colours, then the image descriptor and its data.
  const std::size_t image_at = kMapAt + 3 * 4;
  // Header 13 bytes plus a four-colour map of 12 bytes puts the image separator at 25.
  ASSERT_EQ(good[image_at], 0x2C);
  ASSERT_EQ(Decode(good).failure, GifFrameFailure::kNone);

  // Moved one column right and one column narrower, the frame still ends at the screen's right
  // edge but leaves column 0 uncovered.
  Frame offset = full;
  offset.left = 1;
  offset.width = 15;
  offset.indices.resize(15 * 16);
  Frame smaller = FullFrame(16, 15);
  Frame used_transparency = full;
  used_transparency.transparent = 0;

  // Byte 4 is the second version digit, so the signature no longer names either accepted version.
  Bytes wrong_version = good;
  wrong_version[4] = '8';
  // One pixel of index 3 needs an LZW code size of 2, which allows indices up to 3 even once the
  // map holds two colours.
  Frame pixel_three = FullFrame(1, 1);
  pixel_three.indices = {3};

  // Offsets patched below: bytes 6 and 7 are the screen width; after the separator at image_at
  // come left, top, width and height, two bytes each, so the frame height sits at image_at + 7.
  // Setting the screen width to 15 leaves the 16-wide frame sticking out, which counts as partial.
  const struct {
    const char* name;
    Bytes bytes;
    GifFrameFailure failure;
  } cases[] = {
      {"empty", {}, GifFrameFailure::kNotGif},
      {"not a GIF",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 0, 0},
       GifFrameFailure::kNotGif},
      {"unknown version", wrong_version, GifFrameFailure::kNotGif},
      {"cut in the signature", Prefix(good, 4), GifFrameFailure::kNotGif},
      {"cut in the screen descriptor", Prefix(good, 10), GifFrameFailure::kDamaged},
      {"cut in the global map", Prefix(good, 20), GifFrameFailure::kDamaged},
      {"cut before the image", Prefix(good, image_at), GifFrameFailure::kDamaged},
      {"cut in the image descriptor", Prefix(good, image_at + 5), GifFrameFailure::kDamaged},
      {"cut in the pixel data", Prefix(good, image_at + 10 + (good.size() - image_at - 10) / 2),
       GifFrameFailure::kDamaged},
      {"no image before the trailer", Encode(16, 16, kFour, {}), GifFrameFailure::kDamaged},
      {"unknown record",
       [&] {
         Bytes b = good;
         // 0x42 is neither an image separator nor an extension introducer, so the block walk meets
         // a record it cannot place.
         b[image_at] = 0x42;
         return b;
       }(),
       GifFrameFailure::kDamaged},
      {"no colour map", WithoutGlobalMap(good, 4), GifFrameFailure::kDamaged},
      // Code size 2 allows index 3; the map is cut to two colours.
      {"index past the map", WithGlobalMapCutTo(Encode(1, 1, kFour, {pixel_three}), 1, 4),
       GifFrameFailure::kDamaged},
      {"zero-wide screen", WithLe16(good, 6, 0), GifFrameFailure::kDamaged},
      {"zero-high frame", WithLe16(good, image_at + 7, 0), GifFrameFailure::kDamaged},
      {"frame moved right", Encode(16, 16, kFour, {offset}), GifFrameFailure::kPartial},
      {"frame shorter than the screen", Encode(16, 16, kFour, {smaller}),
       GifFrameFailure::kPartial},
      {"frame wider than the screen", WithLe16(good, 6, 15), GifFrameFailure::kPartial},
      {"transparent pixels", Encode(16, 16, kFour, {used_transparency}),
       GifFrameFailure::kTransparent},
      {"more than 16 Mi pixels", Encode(4097, 4096, kFour, {}), GifFrameFailure::kTooLarge},
      {"a side past 16384", Encode(16385, 1, kFour, {}), GifFrameFailure::kTooLarge},
      {"the largest screen, damaged", Encode(4096, 4096, kFour, {}), GifFrameFailure::kDamaged},
      {"the longest side, damaged", Encode(16384, 1024, kFour, {}), GifFrameFailure::kDamaged},
  };
  // Size limits: 4096 × 4096 is exactly 16 Mi pixels and 16384 is the longest side allowed. So
  // 4097 × 4096 and 16385 × 1 are too large, while the screens exactly at the limits pass that
  // check and fail only for having no image.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GifFrameResult result = Decode(c.bytes);
    EXPECT_EQ(result.failure, c.failure) << GifFrameFailureText(result.failure);
    EXPECT_TRUE(result.picture.pixels.empty());
  }
}

TEST(GifFirstFrameTest, ReadsFilesAndReportsUnreadableOnes) {
  // The folder and the files written into it exist only for this test.
  const lumo::test::ScopedTempDir folder;
  const Frame frame = FullFrame(7, 9);
  const Bytes bytes = Encode(7, 9, kFour, {frame});
  const auto path = folder.WriteFile("first.gif", std::string(bytes.begin(), bytes.end()));
  const GifFrameResult result = ReadFirstGifFrame(path.string());
  ASSERT_EQ(result.failure, GifFrameFailure::kNone);
  EXPECT_EQ(result.picture.pixels, Expected(frame, kFourRgb));

  const auto truncated =
      folder.WriteFile("cut.gif", std::string(bytes.begin(), bytes.begin() + 30));
  EXPECT_EQ(ReadFirstGifFrame(truncated.string()).failure, GifFrameFailure::kDamaged);
  EXPECT_EQ(ReadFirstGifFrame((folder.path() / "missing.gif").string()).failure,
            GifFrameFailure::kUnreadable);
  // A directory path opens but cannot be read as a file, which counts as unreadable, not damaged.
  EXPECT_EQ(ReadFirstGifFrame(folder.path().string()).failure, GifFrameFailure::kUnreadable);
  // A named pipe nobody writes to must not hold the reader.
  const auto pipe = folder.path() / "pipe.gif";
  // The FIFO has no writer, so a reader that waits for data would never return and the test would
  // hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ReadFirstGifFrame(pipe.string()).failure, GifFrameFailure::kUnreadable);
}

}  // namespace
}  // namespace LM::firstlook
