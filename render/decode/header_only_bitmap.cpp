#include "render/decode/header_only_bitmap.h"

#include "common/free_image_handles.h"

namespace LM {

// FreeImage makes one from a bitmap file's header alone.
FIBITMAP* HeaderOnlyBitmap(std::uint32_t width, std::uint32_t height) {
  std::uint8_t bmp[54] = {'B', 'M'};
  auto put32 = [&bmp](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(2, sizeof bmp);
  put32(10, sizeof bmp);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;   // planes
  bmp[28] = 32;  // bits a pixel
  const FreeImageMemory memory = OpenFreeImageMemory(bmp, sizeof bmp);
  return memory ? FreeImage_LoadFromMemory(FIF_BMP, memory.get(), FIF_LOAD_NOPIXELS) : nullptr;
}

}  // namespace LM
