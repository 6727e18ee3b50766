#pragma once
// The marker segments of a JPEG file's header, walked on a bounds-checked
// cursor: every length read from the file is checked against the bytes that
// follow it. The EXIF orientation code and the lossless turn both read the
// header through here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

struct JpegSegment {
  std::size_t marker;   // offset of the 0xFF that starts the marker
  std::size_t payload;  // offset of the bytes after the length
  std::size_t size;     // payload bytes
  std::uint8_t type;    // the marker's second byte: 0xE1 for APP1, 0xC0 for SOF0, ...
};

// The segments before the first scan (or the end of the image); empty when
// the bytes are no JPEG, a marker is missing where one must stand, or a
// length runs past the end.
std::optional<std::vector<JpegSegment>> JpegHeaderSegments(std::string_view jpeg);
// The same from a file read by bounded windows (the markers and lengths
// alone), of at most kMostJpegHeaderSegments segments: a real file holds a
// few dozen before its data; one of millions is taken as broken.
inline constexpr std::size_t kMostJpegHeaderSegments = 4096;
std::optional<std::vector<JpegSegment>> JpegHeaderSegments(HeaderBytes& in);

// Whether the frame header, the first SOF segment, says progressive; false
// when no frame header stands before the first scan or a broken segment.
bool IsProgressiveJpeg(std::string_view jpeg);

}  // namespace LM
