// A JPEG's scans are counted as its decoder meets them: only start-of-scan
// markers between the start and the end of the picture count, not the
// bytes a segment or a scan's coded data holds, and a file of more scans
// than any encoder writes is refused wherever its scans lie.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/jpeg_scan_count.h"

namespace LM {
namespace {

std::string Marker(unsigned char code) { return {'\xFF', static_cast<char>(code)}; }
std::string Segment(unsigned char code, const std::string& body) {
  const std::size_t length = body.size() + 2;
  return Marker(code) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
}

// A scan of one component whose coded data holds a coded 0xFF, a restart
// marker and `padding` more bytes.
std::string Scan(std::size_t padding = 0) {
  return Segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6)) + std::string("\x12\xFF\x00\xDA\x34", 5) +
         Marker(0xD0) + std::string(padding, '\x55');
}

// A frame of one component (the count stands at the body's sixth byte).
std::string Jpeg(unsigned scans, std::size_t padding = 0, const std::string& before = {}, unsigned char frame = 0xC2) {
  std::string file = Marker(0xD8) + before + Segment(frame, std::string(15, '\x01'));
  for (unsigned i = 0; i < scans; ++i) file += Scan(padding);
  return file + Marker(0xD9);
}

bool Within(const std::string& file) {
  MemoryHeaderBytes in(file.data(), file.size());
  return JpegScansWithinBound(in);
}

TEST(JpegScanCount, MoreScansThanAnyEncoderWritesAreRefused) {
  struct Case {
    const char* name;
    std::string file;
    bool within;
  };
  std::string scansInASegment;
  for (unsigned i = 0; i <= kMaxJpegScans; ++i) scansInASegment += Marker(0xDA);
  std::string afterTheEnd = Jpeg(10);
  for (unsigned i = 0; i <= kMaxJpegScans; ++i) afterTheEnd += Scan();
  const std::vector<Case> cases = {
      {"a progressive file's ten scans", Jpeg(10), true},
      {"the most scans allowed", Jpeg(kMaxJpegScans), true},
      {"one scan more", Jpeg(kMaxJpegScans + 1), false},
      {"the last scan repeated two thousand times", Jpeg(2000), false},
      // 130 KB of coded data: the scans lie across the walk's windows.
      {"scans across the windows", Jpeg(kMaxJpegScans + 1, 1300), false},
      {"markers held in a comment", Jpeg(3, 0, Segment(0xFE, scansInASegment)), true},
      {"scans past the end of the picture", afterTheEnd, true},
      {"fill bytes before the markers", Jpeg(kMaxJpegScans + 1).insert(2, "\xFF\xFF\xFF"), false},
      {"no JPEG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(400, '\xDA'), true},
      {"cut inside a segment's length", Marker(0xD8) + Marker(0xC2) + "\x01", true},
      {"empty", std::string(), true},
      // A sequential frame is whole after a scan of all its components: its
      // decoder refuses a second scan itself, so the walk stops there.
      {"a sequential frame's repeated scans", Jpeg(2000, 0, {}, 0xC0), true},
      {"an extended sequential frame's", Jpeg(2000, 0, {}, 0xC1), true},
      {"a progressive arithmetic frame's", Jpeg(2000, 0, {}, 0xCA), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Within(c.file), c.within) << c.name;
}

}  // namespace
}  // namespace LM
