/*
 * Brings any FreeImage picture to 8-bit B G R, or B G R A when it is transparent, and copies its
 * rows top first into one packed buffer. EncodeJxr encodes that buffer, and the file is copied
 * into FreeImage memory. Any failed step returns an empty handle.
 */
#include "render/output/jxr_picture.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "render/output/jxr_encode.h"
#include "render/shared/float_picture.h"

namespace LM {

FreeImageMemory EncodeJxrPicture(FIBITMAP* dib) {
  FreeImageBitmap standard;
  if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
    // Float pictures go through FloatPictureTo32Bits, and other types through FreeImage's scaled
    // standard conversion.
    standard.reset(IsFloatPicture(dib) ? FloatPictureTo32Bits(dib, false) : FreeImage_ConvertToStandardType(dib, TRUE));
    if (!standard) return {};
    dib = standard.get();
  }
  const bool alpha = FreeImage_IsTransparent(dib) != FALSE;
  const FreeImageBitmap pixels(alpha ? FreeImage_ConvertTo32Bits(dib) : FreeImage_ConvertTo24Bits(dib));
  if (!pixels) return {};
  const unsigned width = FreeImage_GetWidth(pixels.get()), height = FreeImage_GetHeight(pixels.get());
  // Rows are packed with no padding, so the stride is rowBytes. For example, a width of 10 with
  // alpha gives 40 bytes.
  const std::size_t rowBytes = std::size_t{width} * (alpha ? 4 : 3);
  std::vector<std::uint8_t> rows, file;
  try {
    rows.resize(rowBytes * height);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (unsigned y = 0; y < height; ++y) {
    std::memcpy(rows.data() + rowBytes * y, FreeImage_GetScanLine(pixels.get(), static_cast<int>(height - 1 - y)),
                rowBytes);
  }
  if (!EncodeJxr(rows.data(), rowBytes, width, height, alpha, &file)) return {};
  FreeImageMemory memory(FreeImage_OpenMemory(nullptr, 0));
  if (!memory ||
      FreeImage_WriteMemory(file.data(), 1, static_cast<unsigned>(file.size()), memory.get()) != file.size())
    return {};
  return memory;
}

}  // namespace LM
