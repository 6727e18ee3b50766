/*
 * Checks TurnJpegLossless against a reference turn done directly on the DCT coefficients. Each
 * case encodes a picture with FreeImage and adds EXIF, ICC and comment segments, then turns it
 * right once. When the picture is a whole number of MCUs, the blocks must match
 * ReferenceTurnRight; otherwise only orientation tag 6 is written. Four turns must give back the
 * original blocks, tables, tag and extra segments. Further tests fold a stored tag into the
 * blocks, keep progressive files progressive, and refuse input that is not a JPEG.
 */
#include "render/turns/jpeg_lossless_rotate.h"

#include <gtest/gtest.h>

#include "render/shared/exif_orientation.h"
#include "render/tests/jpeg_fixtures.h"

namespace LM {
namespace {

using lumo::test::Coefficients;
using lumo::test::EncodeJpeg;
using lumo::test::ExtraSegments;
using lumo::test::ReadCoefficients;
using lumo::test::ReferenceTurnRight;
using lumo::test::WithMarkers;

struct RotationCase {
  const char* name;
  int subsampling;
  int width, height;
  bool aligned;  // the size is a whole number of MCUs
};

// An MCU is 8 pixels square at 4:4:4 and 16 at 4:2:0, so 32x24 is 4x3 MCUs and 48x32 is 3x2, while
// 35 and 21 fit neither.
constexpr RotationCase kRotationCases[] = {
    {"4:4:4 aligned", JPEG_SUBSAMPLING_444, 32, 24, true},
    {"4:2:0 aligned", JPEG_SUBSAMPLING_420, 48, 32, true},
    {"4:4:4 ragged", JPEG_SUBSAMPLING_444, 35, 21, false},
    {"4:2:0 ragged", JPEG_SUBSAMPLING_420, 40, 20, false},  // 20 is no multiple of 16
};

std::string Photo(const RotationCase& c) {
  FIBITMAP* dib = lumo::test::MakePicture(c.width, c.height, 24, [](int x, int y) {
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y * 3) % 256);
  });
  // FreeImage takes the quality (92) in the low bits of the flags, ORed with the sampling flag;
  // the added markers give ExtraSegments something to compare.
  return WithMarkers(EncodeJpeg(dib, 92 | c.subsampling));
}

TEST(JpegLosslessRotate, OneTurnMovesBlocksOrTagAndFourTurnsGiveTheOriginalBack) {
  for (const RotationCase& c : kRotationCases) {
    SCOPED_TRACE(c.name);
    const std::string original = Photo(c);
    ASSERT_FALSE(original.empty());
    const Coefficients before = ReadCoefficients(original);

    const auto once = TurnJpegLossless(original, 1);
    ASSERT_TRUE(once.has_value());
    // Only whole-MCU pictures have their blocks moved; a ragged one keeps its blocks and gets a
    // tag.
    EXPECT_EQ(once->pixelsMoved, c.aligned);
    const Coefficients turned = ReadCoefficients(once->bytes);
    if (c.aligned) {
      const Coefficients reference = ReferenceTurnRight(before);
      EXPECT_EQ(turned.width, reference.width);
      EXPECT_EQ(turned.height, reference.height);
      EXPECT_EQ(turned.components, reference.components);
      EXPECT_EQ(ReadJpegOrientation(once->bytes), kOrientationUpright);
      EXPECT_EQ(ExtraSegments(once->bytes), ExtraSegments(original));
    } else {
      // Neither trimmed nor re-encoded: the same data, shown turned by its tag.
      EXPECT_EQ(turned.components, before.components);
      EXPECT_EQ(ReadJpegOrientation(once->bytes), 6);
    }

    std::string bytes = once->bytes;
    // Three more right turns make four, so the blocks (or, for a ragged picture, the tag) come
    // back to where they started.
    for (int i = 0; i < 3; ++i) {
      const auto next = TurnJpegLossless(bytes, 1);
      ASSERT_TRUE(next.has_value());
      bytes = next->bytes;
    }
    const Coefficients back = ReadCoefficients(bytes);
    EXPECT_EQ(back.width, before.width);
    EXPECT_EQ(back.height, before.height);
    EXPECT_EQ(back.components, before.components);  // blocks and quantisation tables
    EXPECT_EQ(ReadJpegOrientation(bytes), kOrientationUpright);
    EXPECT_EQ(ExtraSegments(bytes), ExtraSegments(original));  // EXIF, ICC, comment
  }
}

TEST(JpegLosslessRotate, AStoredOrientationIsFoldedIntoTheBlocks) {
  const RotationCase c = kRotationCases[0];
  const std::string plain = Photo(c);
  // Tag 6 shows the stored picture turned right; one more right turn is a
  // half turn of the stored blocks, and the file then stands upright.
  const auto tagged = WithJpegOrientation(plain, 6);
  ASSERT_TRUE(tagged.has_value());
  const auto turned = TurnJpegLossless(*tagged, 1);
  ASSERT_TRUE(turned.has_value());
  // Tag 6 plus one more right turn is a half turn of the stored blocks, so pixels must move.
  EXPECT_TRUE(turned->pixelsMoved);
  EXPECT_EQ(ReadJpegOrientation(turned->bytes), kOrientationUpright);
  const Coefficients half = ReadCoefficients(turned->bytes);
  // Two reference quarter turns make the expected half turn.
  EXPECT_EQ(half.components,
            ReferenceTurnRight(ReferenceTurnRight(ReadCoefficients(plain))).components);
  // A left turn back to the stored pixels changes the tag only.
  const auto back = TurnJpegLossless(*tagged, -1);
  ASSERT_TRUE(back.has_value());
  // The left turn cancels the tag's right turn, so the stored blocks are already upright and only
  // the tag changes.
  EXPECT_FALSE(back->pixelsMoved);
  EXPECT_EQ(ReadJpegOrientation(back->bytes), kOrientationUpright);
}

TEST(JpegLosslessRotate, ProgressiveStaysProgressiveAndGarbageIsRefused) {
  const RotationCase c = kRotationCases[0];
  FIBITMAP* dib = lumo::test::MakePicture(c.width, c.height, 24, lumo::test::Distinct);
  // Quality 90 with FreeImage's progressive flag; the ASSERT below confirms the encoder honoured
  // it.
  const std::string progressive = EncodeJpeg(dib, 90 | JPEG_PROGRESSIVE | c.subsampling);
  ASSERT_TRUE(ReadCoefficients(progressive).progressive);
  const auto turned = TurnJpegLossless(progressive, 1);
  ASSERT_TRUE(turned.has_value());
  EXPECT_TRUE(ReadCoefficients(turned->bytes).progressive);

  // Empty input and plain text carry no JPEG header, so the turn must refuse them.
  EXPECT_FALSE(TurnJpegLossless("", 1).has_value());
  EXPECT_FALSE(TurnJpegLossless("not a picture at all", 1).has_value());
  // A header that claims a segment longer than the file.
  EXPECT_FALSE(TurnJpegLossless(std::string("\xFF\xD8\xFF\xE1\x7F\xFF"
                                            "Exif",
                                            10),
                                1)
                   .has_value());
}

}  // namespace
}  // namespace LM
