// JPEGs decoded at a DCT scale: the same pixels FreeImage gives at the
// scales it offers, upright as the EXIF tag says, and every file this
// reader does not take refused with its reason.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <QColor>

#include <atomic>
#include <cstring>
#include <string>

#include "common/free_image_handles.h"
#include "render/shared/bitmap_turn.h"
#include "render/decode/jpeg_scaled_decode.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"

namespace LM {
namespace {

QColor Gradient(int x, int y) { return QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256); }

JpegReadAt ReaderOf(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, void* out, std::size_t count) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    count = std::min<std::size_t>(count, bytes.size() - offset);
    std::memcpy(out, bytes.data() + offset, count);
    return count;
  };
}

ScaledJpeg DecodeScaled(const std::string& bytes, int eighths) {
  return DecodeJpegScaled(ReaderOf(bytes), eighths, std::uint64_t{1} << 26);
}

// FreeImage's decode of the same bytes; a side request asks for its DCT scale.
FreeImageBitmap FreeImageDecode(const std::string& bytes, unsigned side) {
  const FreeImageMemory memory = OpenFreeImageMemory(bytes.data(), bytes.size());
  return FreeImageBitmap(FreeImage_LoadFromMemory(FIF_JPEG, memory.get(),
                                                  static_cast<int>(JPEG_ACCURATE | (side << 16))));
}

// Bytes of the two pictures' rows that differ (both 24-bit).
int DifferingBytes(FIBITMAP* a, FIBITMAP* b) {
  if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) ||
      FreeImage_GetHeight(a) != FreeImage_GetHeight(b) || FreeImage_GetBPP(a) != 24 ||
      FreeImage_GetBPP(b) != 24) {
    return -1;
  }
  int differing = 0;
  for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
    const BYTE* ra = FreeImage_GetScanLine(a, static_cast<int>(y));
    const BYTE* rb = FreeImage_GetScanLine(b, static_cast<int>(y));
    for (unsigned x = 0; x < FreeImage_GetWidth(a) * 3; ++x) differing += ra[x] != rb[x];
  }
  return differing;
}

// At full size and at every scale FreeImage offers (1/2, 1/4, 1/8), for
// each chroma sampling and an odd size, the pixels are FreeImage's.
TEST(JpegScaledDecodeTest, PixelsMatchFreeImageAtItsScales) {
  const struct {
    const char* name;
    int flags;
  } samplings[] = {{"4:4:4", JPEG_SUBSAMPLING_444}, {"4:2:2", JPEG_SUBSAMPLING_422},
                   {"4:2:0", JPEG_SUBSAMPLING_420}};
  for (const auto& sampling : samplings) {
    const std::string bytes = lumo::test::EncodeJpeg(
        lumo::test::MakePicture(1001, 667, 24, Gradient), 90 | sampling.flags);
    ASSERT_FALSE(bytes.empty());
    for (const int eighths : {8, 4, 2, 1}) {
      SCOPED_TRACE(std::string(sampling.name) + " at " + std::to_string(eighths) + "/8");
      const ScaledJpeg ours = DecodeScaled(bytes, eighths);
      ASSERT_EQ(ours.refusal, ScaledJpegRefusal::kNone);
      FreeImageBitmap owned(ours.bitmap);
      EXPECT_EQ(int(FreeImage_GetWidth(ours.bitmap)), ScaledJpegSide(1001, eighths));
      EXPECT_EQ(int(FreeImage_GetHeight(ours.bitmap)), ScaledJpegSide(667, eighths));
      const FreeImageBitmap theirs =
          FreeImageDecode(bytes, eighths == 8 ? 0u : unsigned(1001 * eighths / 8));
      ASSERT_TRUE(theirs);
      EXPECT_EQ(DifferingBytes(ours.bitmap, theirs.get()), 0);
    }
  }
}

// Scales FreeImage does not offer keep the picture: sizes as libjpeg
// rounds them, colours as the full picture's.
TEST(JpegScaledDecodeTest, OtherScalesKeepThePicture) {
  const std::string bytes = lumo::test::EncodeJpeg(
      lumo::test::MakePicture(800, 600, 24,
                              [](int x, int y) {
                                return x < 400 ? QColor(200, 40, 40) : y < 300 ? QColor(40, 200, 40)
                                                                                : QColor(40, 40, 200);
                              }),
      95);
  for (const int eighths : {7, 6, 5, 3}) {
    SCOPED_TRACE(eighths);
    const ScaledJpeg ours = DecodeScaled(bytes, eighths);
    ASSERT_EQ(ours.refusal, ScaledJpegRefusal::kNone);
    FreeImageBitmap owned(ours.bitmap);
    const int width = ScaledJpegSide(800, eighths);
    const int height = ScaledJpegSide(600, eighths);
    ASSERT_EQ(int(FreeImage_GetWidth(ours.bitmap)), width);
    ASSERT_EQ(int(FreeImage_GetHeight(ours.bitmap)), height);
    RGBQUAD left{}, topRight{}, bottomRight{};
    // FreeImage rows are bottom up.
    FreeImage_GetPixelColor(ours.bitmap, unsigned(width / 4), unsigned(height / 2), &left);
    FreeImage_GetPixelColor(ours.bitmap, unsigned(width * 3 / 4), unsigned(height * 3 / 4), &topRight);
    FreeImage_GetPixelColor(ours.bitmap, unsigned(width * 3 / 4), unsigned(height / 4), &bottomRight);
    EXPECT_NEAR(left.rgbRed, 200, 6);
    EXPECT_NEAR(topRight.rgbGreen, 200, 6);
    EXPECT_NEAR(bottomRight.rgbBlue, 200, 6);
  }
  EXPECT_EQ(EighthsCoveringZoom(0.75), 6);
  EXPECT_EQ(EighthsCoveringZoom(0.7), 6);
  EXPECT_EQ(EighthsCoveringZoom(0.1), 1);
  EXPECT_EQ(EighthsCoveringZoom(0.9), 8);
  EXPECT_EQ(EighthsCoveringZoom(3.0), 8);
}

// The EXIF tag turns the scaled picture as it turns the full one.
TEST(JpegScaledDecodeTest, TheExifTagSetsItUpright) {
  const std::string plain =
      lumo::test::EncodeJpeg(lumo::test::MakePicture(640, 480, 24, Gradient), 90);
  const ScaledJpeg upright = DecodeScaled(plain, 4);
  const ScaledJpeg turned = DecodeScaled(*WithJpegOrientation(plain, 6), 4);
  ASSERT_EQ(upright.refusal, ScaledJpegRefusal::kNone);
  ASSERT_EQ(turned.refusal, ScaledJpegRefusal::kNone);
  FreeImageBitmap a(upright.bitmap), b(turned.bitmap);
  EXPECT_EQ(FreeImage_GetWidth(turned.bitmap), 240u);
  EXPECT_EQ(FreeImage_GetHeight(turned.bitmap), 320u);
  const FreeImageBitmap expected(TurnedCopy(upright.bitmap, StepsOfOrientation(6)));
  EXPECT_EQ(DifferingBytes(turned.bitmap, expected.get()), 0);
}

// Files this reader leaves to the full decode, damaged ones, a picture
// past the budget and a cancelled decode: each with its reason, never a
// picture.
TEST(JpegScaledDecodeTest, RefusalsCarryTheirReason) {
  const std::string colour =
      lumo::test::EncodeJpeg(lumo::test::MakePicture(320, 240, 24, Gradient), 90);
  const std::string progressive = lumo::test::EncodeJpeg(
      lumo::test::MakePicture(320, 240, 24, Gradient), 90 | JPEG_PROGRESSIVE);
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(lumo::test::MakePicture(320, 240, 24, Gradient));
  const std::string greyscale = lumo::test::EncodeJpeg(grey, 90);
  const struct {
    const char* name;
    std::string bytes;
    int eighths;
    ScaledJpegRefusal refusal;
  } cases[] = {
      {"progressive", progressive, 4, ScaledJpegRefusal::kNotScalable},
      {"greyscale", greyscale, 4, ScaledJpegRefusal::kNotScalable},
      {"no JPEG", std::string(2000, '\x55'), 4, ScaledJpegRefusal::kDamaged},
      {"header cut", colour.substr(0, 40), 4, ScaledJpegRefusal::kDamaged},
      {"empty", std::string(), 4, ScaledJpegRefusal::kDamaged},
      {"no scale", colour, 0, ScaledJpegRefusal::kNotScalable},
      {"nine eighths", colour, 9, ScaledJpegRefusal::kNotScalable},
  };
  for (const auto& c : cases) {
    const ScaledJpeg got = DecodeScaled(c.bytes, c.eighths);
    EXPECT_EQ(got.refusal, c.refusal) << c.name;
    EXPECT_EQ(got.bitmap, nullptr) << c.name;
    if (got.bitmap) FreeImage_Unload(got.bitmap);
  }
  const ScaledJpeg over = DecodeJpegScaled(ReaderOf(colour), 8, 320 * 240 - 1);
  EXPECT_EQ(over.refusal, ScaledJpegRefusal::kOverBudget);
  const std::atomic<bool> cancelled{true};
  const ScaledJpeg stopped = DecodeJpegScaled(ReaderOf(colour), 4, 1u << 20, &cancelled);
  EXPECT_EQ(stopped.refusal, ScaledJpegRefusal::kCancelled);
  EXPECT_EQ(stopped.bitmap, nullptr);
}

// A file cut inside its scan shows what it holds and grey below, as the
// full decode does.
TEST(JpegScaledDecodeTest, AFileCutInItsScanGivesWhatItHolds) {
  const std::string bytes =
      lumo::test::EncodeJpeg(lumo::test::MakePicture(640, 480, 24, Gradient), 90);
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  const ScaledJpeg ours = DecodeScaled(cut, 8);
  ASSERT_EQ(ours.refusal, ScaledJpegRefusal::kNone);
  FreeImageBitmap owned(ours.bitmap);
  const FreeImageBitmap theirs = FreeImageDecode(cut, 0);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(DifferingBytes(ours.bitmap, theirs.get()), 0);
}

}  // namespace
}  // namespace LM
