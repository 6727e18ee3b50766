#include "render/decode/jpeg_segments.h"

#include <functional>

#include "platform/picture_header/byte_reader.h"

namespace LM {
namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

enum class WalkEnd { kScanOrEnd, kStopped, kBroken };

// Calls visit for each segment in file order until the first scan or the end
// of the image, or until visit answers false.
WalkEnd WalkSegments(std::string_view jpeg, const std::function<bool(const JpegSegment&)>& visit) {
  base::ByteReader in(jpeg.data(), jpeg.size());
  if (jpeg.size() < 4 || in.U16BE() != 0xFFD8) return WalkEnd::kBroken;
  while (true) {
    const std::size_t marker = in.position();
    if (in.U8() != 0xFF) return WalkEnd::kBroken;
    std::uint8_t type = in.U8();
    while (in.ok() && type == 0xFF) type = in.U8();  // fill bytes
    if (!in.ok()) return WalkEnd::kBroken;
    if (type == kStartOfScan || type == kEndOfImage) return WalkEnd::kScanOrEnd;
    // Restart markers and TEM stand alone, without a length.
    if ((type >= 0xD0 && type <= 0xD7) || type == 0x01) continue;
    const std::uint16_t length = in.U16BE();
    if (!in.ok() || length < 2) return WalkEnd::kBroken;
    const JpegSegment segment{marker, in.position(), std::size_t{length} - 2u, type};
    if (!in.Skip(segment.size)) return WalkEnd::kBroken;
    if (!visit(segment)) return WalkEnd::kStopped;
  }
}

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrameHeader(std::uint8_t type) {
  return type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
}

}  // namespace

std::optional<std::vector<JpegSegment>> JpegHeaderSegments(std::string_view jpeg) {
  std::vector<JpegSegment> segments;
  const WalkEnd end = WalkSegments(jpeg, [&](const JpegSegment& segment) {
    segments.push_back(segment);
    return true;
  });
  if (end == WalkEnd::kBroken) return std::nullopt;
  return segments;
}

bool IsProgressiveJpeg(std::string_view jpeg) {
  bool progressive = false;
  WalkSegments(jpeg, [&](const JpegSegment& segment) {
    if (!IsFrameHeader(segment.type)) return true;
    progressive = segment.type == 0xC2 || segment.type == 0xC6 || segment.type == 0xCA ||
                  segment.type == 0xCE;
    return false;
  });
  return progressive;
}

}  // namespace LM
