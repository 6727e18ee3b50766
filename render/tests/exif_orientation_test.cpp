/*
 * Checks the EXIF orientation arithmetic against real pixels, and the reading and writing of the
 * orientation tag in JPEG bytes. Pictures are turned by TurnedCopy with the steps
 * StepsOfOrientation gives for a tag, then compared top-down through Pixels. A tag computed by
 * OrientationAfterTurn or OrientationLeftAfter is right when its pixels match the reference. The
 * JPEG tests splice an APP1 segment in after the first segment. They then check
 * ReadJpegOrientation and WithJpegOrientation against each other, against FreeImage's own metadata
 * reader, and on malformed blocks.
 */
#include "render/shared/exif_orientation.h"

#include <gtest/gtest.h>

#include <QColor>

#include "render/shared/bitmap_turn.h"
#include "render/tests/jpeg_fixtures.h"

namespace LM {
namespace {

using lumo::test::Distinct;
using lumo::test::MakePicture;

// Flattens a bitmap top-down into colours. The first entry holds width and height, so pictures of
// different shapes never compare equal.
std::vector<QColor> Pixels(FIBITMAP* dib) {
  std::vector<QColor> out;
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  out.push_back(QColor(static_cast<int>(w), static_cast<int>(h), 0));
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      RGBQUAD q{};
      // Row h - 1 - y because FreeImage stores rows bottom-up.
      FreeImage_GetPixelColor(dib, x, h - 1 - y, &q);
      out.push_back(QColor(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
  }
  return out;
}

// The picture as a viewer honouring the tag would show it; the turned copy is freed once its
// pixels are read.
std::vector<QColor> Shown(FIBITMAP* stored, int orientation) {
  FIBITMAP* shown = TurnedCopy(stored, StepsOfOrientation(orientation));
  std::vector<QColor> out = Pixels(shown);
  FreeImage_Unload(shown);
  return out;
}

// The tag arithmetic against real pixels: showing a picture by the new tag
// must equal showing it by the old tag and then turning it.
TEST(ExifOrientation, TurningChangesTheTagAsThePixelsTurn) {
  FIBITMAP* stored = MakePicture(3, 2, 24, Distinct);
  // Tag 6 is a right turn, tag 5 a mirror along the main diagonal.
  EXPECT_EQ(Shown(stored, 6), Shown(stored, OrientationAfterTurn(1, 1)));
  // Built by hand as the reference for tag 5: stored is 3 by 2, so its transpose is 2 by 3.
  FIBITMAP* transposed = FreeImage_Allocate(2, 3, 24);
  for (unsigned y = 0; y < 3; ++y) {
    for (unsigned x = 0; x < 2; ++x) {
      RGBQUAD q{};
      // Stored row 1 - x is top-down row x of the two-row picture, and transposed row 2 - y is
      // top-down row y of the three-row one.
      FreeImage_GetPixelColor(stored, y, 1 - x, &q);  // (x, y) top-down <- (y, x)
      FreeImage_SetPixelColor(transposed, x, 2 - y, &q);
    }
  }
  EXPECT_EQ(Shown(stored, 5), Pixels(transposed));
  FreeImage_Unload(transposed);

  // For each tag and each turn count, turning the shown picture must match showing the stored one
  // by the new tag. A count of -1 must also undo a count of 1, which the round trip after the
  // inner loop checks.
  for (int tag = 1; tag <= 8; ++tag) {
    for (int turns : {-1, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "tag " << tag << " turns " << turns);
      FIBITMAP* shown = TurnedCopy(stored, StepsOfOrientation(tag));
      FIBITMAP* turned = TurnedCopy(shown, {turns, false});
      EXPECT_EQ(Shown(stored, OrientationAfterTurn(tag, turns)), Pixels(turned));
      FreeImage_Unload(turned);
      FreeImage_Unload(shown);
    }
    EXPECT_EQ(OrientationAfterTurn(OrientationAfterTurn(tag, 1), -1), tag);
  }
  EXPECT_EQ(StepsOfOrientation(0).quarterTurns, 0);  // out of range reads as upright
  EXPECT_EQ(StepsOfOrientation(9).mirror, false);
  FreeImage_Unload(stored);
}

// A decoder that did part of a tag's work: what is left, done after it,
// shows the picture as the whole tag does, for every pair of tags.
TEST(ExifOrientation, WhatIsLeftAfterADecodersTurnFinishesTheTag) {
  FIBITMAP* stored = MakePicture(3, 2, 24, Distinct);
  for (int tag = 1; tag <= 8; ++tag) {
    for (int applied = 1; applied <= 8; ++applied) {
      SCOPED_TRACE(testing::Message() << "tag " << tag << " applied " << applied);
      FIBITMAP* decoded = TurnedCopy(stored, StepsOfOrientation(applied));
      EXPECT_EQ(Shown(decoded, OrientationLeftAfter(tag, applied)), Shown(stored, tag));
      FreeImage_Unload(decoded);
    }
  }
  FreeImage_Unload(stored);
}

// FreeImage's own rotation refuses some layouts (4-bit, 16-bit 565); every
// layout must turn exactly and keep its depth.
TEST(ExifOrientation, EveryPixelLayoutTurnsExactly) {
  struct Case {
    const char* name;
    FREE_IMAGE_TYPE type;
    int bpp;
    unsigned red, green, blue;
  };
  const Case cases[] = {
      {"1-bit", FIT_BITMAP, 1, 0, 0, 0},
      {"4-bit", FIT_BITMAP, 4, 0, 0, 0},
      {"8-bit", FIT_BITMAP, 8, 0, 0, 0},
      {"16-bit 565", FIT_BITMAP, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK},
      {"24-bit", FIT_BITMAP, 24, 0, 0, 0},
      {"32-bit integers", FIT_INT32, 32, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FIBITMAP* dib = FreeImage_AllocateT(c.type, 5, 3, c.bpp, c.red, c.green, c.blue);
    ASSERT_NE(dib, nullptr);
    // Zero marks the 1- and 4-bit layouts, which are read and written through the index calls;
    // other layouts are addressed byte by byte.
    const unsigned bytes = c.bpp >= 8 ? static_cast<unsigned>(c.bpp) / 8 : 0;
    // Pixel (x, y) top-down holds the value x + 5y (bytes spelled out).
    const auto set = [&](unsigned x, unsigned y) {
      // Modulo 2 for 1 bit and 16 otherwise keeps the value inside the smallest index; pixel (3,
      // 1) gets 8.
      BYTE value = static_cast<BYTE>((x + 5 * y) % (c.bpp == 1 ? 2 : 16));
      if (bytes == 0) {
        FreeImage_SetPixelIndex(dib, x, 2 - y, &value);
      } else {
        BYTE* p = FreeImage_GetScanLine(dib, static_cast<int>(2 - y)) + x * bytes;
        // The bytes of one pixel differ by 16 each, so a 24-bit pixel (3, 1) holds 8, 24, 40; get
        // compares only the first byte.
        for (unsigned b = 0; b < bytes; ++b) p[b] = static_cast<BYTE>(value + 16 * b);
      }
    };
    const auto get = [&](FIBITMAP* from, unsigned x, unsigned y) {
      const unsigned h = FreeImage_GetHeight(from);
      if (bytes == 0) {
        BYTE value = 0;
        FreeImage_GetPixelIndex(from, x, h - 1 - y, &value);
        return static_cast<int>(value);
      }
      return static_cast<int>(FreeImage_GetScanLine(from, static_cast<int>(h - 1 - y))[x * bytes]);
    };
    for (unsigned y = 0; y < 3; ++y) {
      for (unsigned x = 0; x < 5; ++x) set(x, y);
    }
    FIBITMAP* right = TurnedCopy(dib, {1, false});
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(right), static_cast<unsigned>(c.bpp));
    // Equal red masks show that the 565 layout keeps its bit masks through the turn.
    EXPECT_EQ(FreeImage_GetRedMask(right), FreeImage_GetRedMask(dib));
    ASSERT_EQ(FreeImage_GetWidth(right), 3u);
    ASSERT_EQ(FreeImage_GetHeight(right), 5u);
    // For example, right's top-left (0, 0) must equal dib's (0, 2), the bottom-left of the
    // original.
    for (unsigned y = 0; y < 5; ++y) {
      for (unsigned x = 0; x < 3; ++x) {
        // Turned right, (x, y) comes from (y, 2 - x).
        EXPECT_EQ(get(right, x, y), get(dib, y, 2 - x)) << x << "," << y;
      }
    }
    FreeImage_Unload(right);
    FreeImage_Unload(dib);
  }
}

std::string PlainJpeg() { return lumo::test::EncodeJpeg(MakePicture(16, 8, 24, Distinct), 90); }

// A little-endian EXIF block whose first directory has a Make string
// stored out of line and no orientation entry.
std::string ExifWithoutOrientation() {
  std::string tiff("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\0", 2);                               // one entry
  // Offset 26 lies just past the 8-byte header, the 2-byte count, the 12-byte entry and the 4-byte
  // link, so the text directly follows the directory.
  tiff += std::string("\x0F\x01\x02\0\x0A\0\0\0\x1A\0\0\0", 12);  // Make, 10 chars at 26
  tiff += std::string("\0\0\0\0", 4);                             // no next directory
  // Nine characters and a terminator make the ten the entry declares; FreeImage reads them back in
  // the test that follows.
  tiff += std::string("LumoCamer\0", 10);
  return std::string("Exif\0\0", 6) + tiff;
}

TEST(ExifOrientation, TheTagIsPatchedAddedOrInsertedAndReadBackByFreeImage) {
  const std::string plain = PlainJpeg();
  ASSERT_EQ(ReadJpegOrientation(plain), kOrientationUpright);
  // The first segment's big-endian length at bytes 4 and 5 counts itself but not its marker, so
  // the segment ends at 4 plus that length. The EXIF segment is spliced in there.
  const std::size_t jfifEnd =
      4 + ((static_cast<unsigned char>(plain[4]) << 8) | static_cast<unsigned char>(plain[5]));
  const std::string withMake = plain.substr(0, jfifEnd) +
                               lumo::test::Segment(0xE1, ExifWithoutOrientation()) +
                               plain.substr(jfifEnd);
  struct Case {
    const char* name;
    std::string jpeg;
  };
  for (const Case& c : {Case{"no EXIF block", plain}, Case{"no orientation entry", withMake}}) {
    SCOPED_TRACE(c.name);
    const auto added = WithJpegOrientation(c.jpeg, 8);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(ReadJpegOrientation(*added), 8);
    const auto patched = WithJpegOrientation(*added, 3);
    ASSERT_TRUE(patched.has_value());
    // The same size shows that the second write rewrote the existing entry instead of adding one.
    EXPECT_EQ(patched->size(), added->size());  // changed in place
    EXPECT_EQ(ReadJpegOrientation(*patched), 3);

    // Another reader agrees, and the entries already there still read.
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(patched->data())),
                             static_cast<DWORD>(patched->size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(BitmapOrientation(dib), 3);
    if (c.jpeg == withMake) {
      FITAG* make = nullptr;
      ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Make", &make));
      EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(make)), "LumoCamer");
    }
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(memory);
  }
}

TEST(ExifOrientation, HostileBlocksReadAsUprightAndAreNotWritten) {
  const std::string plain = PlainJpeg();
  const std::size_t jfifEnd =
      4 + ((static_cast<unsigned char>(plain[4]) << 8) | static_cast<unsigned char>(plain[5]));
  const auto withExif = [&](const std::string& payload) {
    return plain.substr(0, jfifEnd) + lumo::test::Segment(0xE1, payload) + plain.substr(jfifEnd);
  };
  const std::string exif("Exif\0\0", 6);
  struct Case {
    const char* name;
    std::string jpeg;
    bool writable;
  };
  // Blocks whose structure cannot be walked are refused for writing. Blocks that parse but hold an
  // orientation of the wrong type or out of range still read as upright, and may be rewritten with
  // a valid tag.
  const Case cases[] = {
      {"directory offset past the end", withExif(exif + std::string("II*\0\xFF\xFF\0\0", 8)),
       false},
      {"entry count past the end", withExif(exif + std::string("MM\0*\0\0\0\x08\xFF\xFF", 10)),
       false},
      {"no byte order", withExif(exif + "XX"), false},
      {"orientation of the wrong type",
       withExif(exif +
                std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x04\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26)),
       true},
      {"orientation value 77",
       withExif(exif +
                std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x4D\0\0\0\0\0\0\0", 26)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadJpegOrientation(c.jpeg), kOrientationUpright);
    const auto written = WithJpegOrientation(c.jpeg, 6);
    EXPECT_EQ(written.has_value(), c.writable);
    if (written) {
      EXPECT_EQ(ReadJpegOrientation(*written), 6);
    }
  }
  // Segment lengths that run past the file, or no JPEG at all.
  for (const std::string& bad :
       {std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6), std::string("GIF89a"), std::string()}) {
    EXPECT_EQ(ReadJpegOrientation(bad), kOrientationUpright);
    EXPECT_FALSE(WithJpegOrientation(bad, 6).has_value());
  }
}

}  // namespace
}  // namespace LM
