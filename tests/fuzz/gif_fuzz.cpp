// GIF files are walked twice: the block layout by our own reader, then every
// frame composed on the logical screen within the pixel budgets.

#include <cstddef>
#include <cstdint>

#include "platform/picture_header/gif_blocks.h"
#include "render/decode/gif_composer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (const auto layout = LM::ReadGifLayout(data, size)) {
    if (layout->width < 0 || layout->height < 0) __builtin_trap();
  }
  // Every frame as the viewer plays them, forward and back.
  if (const auto composition = LM::GifComposition::Open(LM::PictureSource::Memory(data, size), 64)) {
    const int count = composition->FrameCount();
    if (count < 1 || count > 64) __builtin_trap();
    for (int i : {count - 1, 0}) {
      for (int k = 0; k < count; ++k) {
        const int index = i == 0 ? k : count - 1 - k;
        fipImage* frame = composition->Frame(index);
        if (frame ? !frame->isValid() : composition->FrameFailure() == LM::ImageFailure::kNone) __builtin_trap();
      }
    }
  }
  return 0;
}
