// Zooms below actual size draw from JPEGs decoded at a DCT scale by our own
// libjpeg reader: markers, sampling, scan data and the EXIF block all come
// from the file. The first byte picks the scale.

#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/decode/jpeg_scaled_decode.h"

namespace {

// The viewer checks a picture's declared size against its memory budget
// before it decodes; the reader's own bound stands in for that here.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int eighths = 1 + data[0] % 8;
  const std::uint8_t* jpeg = data + 1;
  const std::size_t length = size - 1;
  const LM::JpegReadAt read = [jpeg, length](std::uint64_t offset, void* out,
                                             std::size_t count) -> std::size_t {
    if (offset >= length) return 0;
    count = std::min<std::size_t>(count, length - static_cast<std::size_t>(offset));
    std::memcpy(out, jpeg + offset, count);
    return count;
  };
  const LM::ScaledJpeg decoded = LM::DecodeJpegScaled(read, eighths, kMaxPixels);
  if (decoded.bitmap) {
    if (decoded.refusal != LM::ScaledJpegRefusal::kNone || FreeImage_GetBPP(decoded.bitmap) != 24 ||
        FreeImage_GetWidth(decoded.bitmap) == 0 || FreeImage_GetHeight(decoded.bitmap) == 0 ||
        std::uint64_t{FreeImage_GetWidth(decoded.bitmap)} * FreeImage_GetHeight(decoded.bitmap) >
            kMaxPixels) {
      __builtin_trap();
    }
    FreeImage_Unload(decoded.bitmap);
  } else if (decoded.refusal == LM::ScaledJpegRefusal::kNone) {
    __builtin_trap();
  }
  return 0;
}
