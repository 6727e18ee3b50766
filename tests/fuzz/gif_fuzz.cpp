// GIF files are walked twice: the block layout by our own reader, then every
// frame composed on the logical screen within the pixel budgets.

#include <cstddef>
#include <cstdint>

#include "render/gif_blocks.h"
#include "render/gif_composer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (const auto layout = LM::ReadGifLayout(data, size)) {
    if (layout->width < 0 || layout->height < 0) __builtin_trap();
  }
  if (const auto composed = LM::ComposeGif(LM::PictureSource::Memory(data, size), 64)) {
    if (composed->frames.size() != composed->delays.size()) __builtin_trap();
    for (const auto& frame : composed->frames) {
      if (!frame || !frame->isValid()) __builtin_trap();
    }
  }
  return 0;
}
