// The launcher's first look decodes a GIF's first frame itself, before the
// viewer is loaded: every header field, record and code stream comes from
// the file.

#include <cstddef>
#include <cstdint>

#include "platform/firstlook/gif_first_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LM::firstlook::GifFrameResult result = LM::firstlook::DecodeFirstGifFrame(data, size);
  const LM::firstlook::Picture& picture = result.picture;
  if (result.failure != LM::firstlook::GifFrameFailure::kNone) {
    if (!picture.pixels.empty()) __builtin_trap();
    return 0;
  }
  if (picture.empty() ||
      std::int64_t{picture.width} * picture.height > LM::firstlook::kGifFrameMaxPixels ||
      picture.pixels.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    __builtin_trap();
  }
  for (const std::uint32_t pixel : picture.pixels) {
    if (pixel > 0xFFFFFFu) __builtin_trap();
  }
  return 0;
}
