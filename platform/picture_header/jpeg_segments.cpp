#include "platform/picture_header/jpeg_segments.h"

#include <functional>

#include "platform/picture_header/byte_reader.h"

namespace LM {
namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

enum class WalkEnd { kScanOrEnd, kStopped, kBroken };

// Calls visit for each segment in file order until the first scan or the end
// of the image, or until visit answers false. Only the markers and their
// lengths are read, each by a window of its own: a file's header is walked
// without reading what its segments hold.
WalkEnd WalkSegments(HeaderBytes& in, std::size_t mostSegments,
                     const std::function<bool(const JpegSegment&)>& visit) {
  if (in.Size() < 4 || in.At(0, 2).U16BE() != 0xFFD8) return WalkEnd::kBroken;
  std::uint64_t at = 2;
  for (std::size_t walked = 0;; ++walked) {
    if (walked >= mostSegments) return WalkEnd::kBroken;
    const std::uint64_t marker = at;
    base::ByteReader head = in.At(at, 2);
    if (head.U8() != 0xFF) return WalkEnd::kBroken;
    std::uint8_t type = head.U8();
    at += 2;
    // Fill bytes.
    while (head.ok() && type == 0xFF) {
      head = in.At(at++, 1);
      type = head.U8();
    }
    if (!head.ok()) return WalkEnd::kBroken;
    if (type == kStartOfScan || type == kEndOfImage) return WalkEnd::kScanOrEnd;
    // Restart markers and TEM stand alone, without a length.
    if ((type >= 0xD0 && type <= 0xD7) || type == 0x01) continue;
    base::ByteReader lengthBytes = in.At(at, 2);
    const std::uint16_t length = lengthBytes.U16BE();
    if (!lengthBytes.ok() || length < 2) return WalkEnd::kBroken;
    const JpegSegment segment{static_cast<std::size_t>(marker), static_cast<std::size_t>(at + 2),
                              std::size_t{length} - 2u, type};
    at += length;
    if (at > in.Size()) return WalkEnd::kBroken;
    if (!visit(segment)) return WalkEnd::kStopped;
  }
}

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrameHeader(std::uint8_t type) {
  return type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
}

std::optional<std::vector<JpegSegment>> Segments(HeaderBytes& in, std::size_t mostSegments) {
  std::vector<JpegSegment> segments;
  const WalkEnd end = WalkSegments(in, mostSegments, [&](const JpegSegment& segment) {
    segments.push_back(segment);
    return true;
  });
  if (end == WalkEnd::kBroken) return std::nullopt;
  return segments;
}

}  // namespace

std::optional<std::vector<JpegSegment>> JpegHeaderSegments(std::string_view jpeg) {
  MemoryHeaderBytes in(jpeg.data(), jpeg.size());
  return Segments(in, SIZE_MAX);
}

std::optional<std::vector<JpegSegment>> JpegHeaderSegments(HeaderBytes& in) {
  return Segments(in, kMostJpegHeaderSegments);
}

bool IsProgressiveJpeg(std::string_view jpeg) {
  MemoryHeaderBytes in(jpeg.data(), jpeg.size());
  bool progressive = false;
  WalkSegments(in, SIZE_MAX, [&](const JpegSegment& segment) {
    if (!IsFrameHeader(segment.type)) return true;
    progressive = segment.type == 0xC2 || segment.type == 0xC6 || segment.type == 0xCA ||
                  segment.type == 0xCE;
    return false;
  });
  return progressive;
}

}  // namespace LM
