#include "render/decode/header_only_bitmap.h"

#include "common/free_image_handles.h"
#include "platform/picture_header/byte_order.h"

namespace LM {

// FreeImage makes one from a bitmap file's header alone.
FIBITMAP* HeaderOnlyBitmap(std::uint32_t width, std::uint32_t height) {
  std::uint8_t bmp[54] = {'B', 'M'};
  PutLe32(bmp + 2, sizeof bmp);
  PutLe32(bmp + 10, sizeof bmp);
  PutLe32(bmp + 14, 40);
  PutLe32(bmp + 18, width);
  PutLe32(bmp + 22, height);
  bmp[26] = 1;   // planes
  bmp[28] = 32;  // bits a pixel
  const FreeImageMemory memory = OpenFreeImageMemory(bmp, sizeof bmp);
  return memory ? FreeImage_LoadFromMemory(FIF_BMP, memory.get(), FIF_LOAD_NOPIXELS) : nullptr;
}

}  // namespace LM
