// The EXIF orientation tag is read from every JPEG the viewer opens and
// written into the user's own file when a turn is kept, so both directions
// take the file's bytes as they come: the header walk, the TIFF block's
// offsets and counts, and the block grown or inserted on writing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/shared/exif_orientation.h"
#include "platform/picture_header/jpeg_segments.h"

namespace {

void CheckJpeg(std::string_view jpeg, int wanted) {
  const int stored = LM::ReadJpegOrientation(jpeg);
  if (stored < 1 || stored > 8) __builtin_trap();
  LM::IsProgressiveJpeg(jpeg);
  const auto written = LM::WithJpegOrientation(jpeg, wanted);
  if (!written) return;
  // What was written reads back, the header still walks, and writing the same
  // tag again changes nothing.
  if (LM::ReadJpegOrientation(*written) != wanted) __builtin_trap();
  if (!LM::JpegHeaderSegments(*written)) __builtin_trap();
  const auto again = LM::WithJpegOrientation(*written, wanted);
  if (!again || *again != *written) __builtin_trap();
}

// The same bytes as the TIFF block inside an EXIF segment.
void CheckTiff(const std::uint8_t* data, std::size_t size, int wanted) {
  std::vector<std::uint8_t> tiff(data, data + size);
  const int stored = LM::ReadTiffOrientation(tiff.data(), tiff.size());
  if (stored < 1 || stored > 8) __builtin_trap();
  if (LM::PatchTiffOrientation(tiff.data(), tiff.size(), wanted) &&
      LM::ReadTiffOrientation(tiff.data(), tiff.size()) != wanted) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last byte picks the tag to write, so every value gets its turn.
  const int wanted = size == 0 ? 6 : data[size - 1] % 8 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckJpeg(bytes, wanted);
  CheckTiff(data, size, wanted);
  // A bare TIFF block gets a JPEG around it, so mutations reach the block
  // without first having to find a valid header.
  std::string wrapped("\xFF\xD8\xFF\xE1", 4);
  const std::size_t length = std::min<std::size_t>(size, 0xFFFF - 8) + 8;
  wrapped.push_back(static_cast<char>(length >> 8));
  wrapped.push_back(static_cast<char>(length & 0xFF));
  wrapped.append("Exif\0\0", 6);
  wrapped.append(bytes.substr(0, length - 8));
  wrapped.append("\xFF\xDA\x00\x02", 4);
  CheckJpeg(wrapped, wanted);
  return 0;
}
