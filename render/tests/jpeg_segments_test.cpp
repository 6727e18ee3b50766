// The header walk both the orientation tag and the lossless turn stand on:
// where segments start and end, what is stepped over, and what is refused.
#include "platform/picture_header/jpeg_segments.h"

#include <gtest/gtest.h>

#include <string>

#include "render/tests/jpeg_fixtures.h"

namespace LM {
namespace {

using lumo::test::Segment;

const std::string kSoi("\xFF\xD8", 2);
const std::string kSos("\xFF\xDA\x00\x02", 4);
const std::string kFrame(9, '\x01');

TEST(JpegSegments, SegmentsUpToTheFirstScanWithFillBytesAndLoneMarkersSteppedOver) {
  const std::string app0 = Segment(0xE0, "JFIF");
  // A restart marker without a length, then fill bytes before a marker.
  const std::string jpeg = kSoi + app0 + std::string("\xFF\xD3\xFF\xFF", 4) +
                           Segment(0xC2, kFrame) + kSos + Segment(0xE1, "after the scan");
  const auto segments = JpegHeaderSegments(jpeg);
  ASSERT_TRUE(segments.has_value());
  ASSERT_EQ(segments->size(), 2u);
  EXPECT_EQ((*segments)[0].type, 0xE0);
  EXPECT_EQ((*segments)[0].marker, 2u);
  EXPECT_EQ(jpeg.substr((*segments)[0].payload, (*segments)[0].size), "JFIF");
  EXPECT_EQ((*segments)[1].type, 0xC2);
  EXPECT_EQ((*segments)[1].marker, 2 + app0.size() + 2);  // its fill bytes belong to it
  EXPECT_EQ((*segments)[1].size, kFrame.size());
  EXPECT_TRUE(IsProgressiveJpeg(jpeg));
}

TEST(JpegSegments, TheFrameHeaderIsNeverTakenFromInsideAnotherSegment) {
  // An EXIF thumbnail carries a progressive frame header of its own.
  const std::string thumbnail = kSoi + Segment(0xC2, kFrame);
  const std::string baseline = kSoi + Segment(0xE1, "Exif" + thumbnail) +
                               Segment(0xC4, "table") + Segment(0xC0, kFrame) + kSos;
  EXPECT_FALSE(IsProgressiveJpeg(baseline));
  EXPECT_TRUE(IsProgressiveJpeg(kSoi + Segment(0xC4, "table") + Segment(0xCA, kFrame) + kSos));
}

TEST(JpegSegments, BrokenHeadersAreRefused) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no start of image", "GIF89a and more"},
      {"a length past the end", kSoi + std::string("\xFF\xE1\x7F\xFF" "Exif", 8)},
      {"a length below its own two bytes", kSoi + std::string("\xFF\xE1\x00\x01", 4) + kSos},
      {"no marker where one must stand", kSoi + Segment(0xE0, "JFIF") + "x" + kSos},
      {"ends inside fill bytes", kSoi + std::string("\xFF\xFF\xFF", 3)},
      {"ends before the scan", kSoi + Segment(0xE0, "JFIF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(JpegHeaderSegments(c.bytes).has_value());
    EXPECT_FALSE(IsProgressiveJpeg(c.bytes));
  }
  // The end of the image closes a header as a scan does.
  EXPECT_TRUE(JpegHeaderSegments(kSoi + std::string("\xFF\xD9", 2)).has_value());
}

}  // namespace
}  // namespace LM
