/*
 * Builds a nearest-pixel sample of a rectangle of a FreeImage bitmap at a new size, keeping the
 * source's type, masks, palette, transparency table and colour profile. Source column offsets are
 * worked out once; then each result row copies whole pixels from its one chosen source row, so the
 * cost follows the output size.
 */
#include "render/views/sampled_picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/free_image_metadata.h"

namespace LM {

FreeImageBitmap SamplePicture(FIBITMAP* source, const SampledPart& part, int width, int height) {
  if (!source || !FreeImage_HasPixels(source) || width < 1 || height < 1) return nullptr;
  const unsigned bpp = FreeImage_GetBPP(source);
  // Only whole bytes per pixel are accepted, so each pixel can be copied with memcpy; 1- and 4-bit
  // pictures are refused.
  if (bpp < 8 || bpp % 8 != 0) return nullptr;
  const int sourceWidth = static_cast<int>(FreeImage_GetWidth(source));
  const int sourceHeight = static_cast<int>(FreeImage_GetHeight(source));
  // Comparing left with sourceWidth - part.width, rather than adding left and part.width, keeps
  // the bounds check from overflowing.
  if (part.width < 1 || part.height < 1 || part.left < 0 || part.top < 0 ||
      part.left > sourceWidth - part.width || part.top > sourceHeight - part.height) {
    return nullptr;
  }
  FreeImageBitmap out(FreeImage_AllocateT(FreeImage_GetImageType(source), width, height,
                                          static_cast<int>(bpp), FreeImage_GetRedMask(source),
                                          FreeImage_GetGreenMask(source),
                                          FreeImage_GetBlueMask(source)));
  if (!out) return nullptr;
  if (RGBQUAD* palette = FreeImage_GetPalette(source)) {
    std::memcpy(FreeImage_GetPalette(out.get()), palette,
                sizeof(RGBQUAD) * FreeImage_GetColorsUsed(source));
  }
  if (FreeImage_GetTransparencyCount(source) > 0) {
    FreeImage_SetTransparencyTable(out.get(), FreeImage_GetTransparencyTable(source),
                                   static_cast<int>(FreeImage_GetTransparencyCount(source)));
  }
  CopyColourProfile(out.get(), source);
  const std::size_t step = bpp / 8;
  // Source columns of each result column, worked out once.
  std::vector<std::size_t> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    // The centre of result column x is mapped into the part and truncated. For example, a part 10
    // wide at left 0 sampled to width 4 gives (2x+1)*10/8 = 1, 3, 6, 8. The 64-bit products keep
    // large parts from overflowing.
    const std::int64_t sx = part.left + (std::int64_t{2} * x + 1) * part.width / (std::int64_t{2} * width);
    columns[static_cast<std::size_t>(x)] = static_cast<std::size_t>(sx) * step;
  }
  for (int y = 0; y < height; ++y) {
    const std::int64_t sy = part.top + (std::int64_t{2} * y + 1) * part.height / (std::int64_t{2} * height);
    // FreeImage stores the bottom row first.
    const BYTE* from = FreeImage_GetScanLine(source, sourceHeight - 1 - static_cast<int>(sy));
    BYTE* to = FreeImage_GetScanLine(out.get(), height - 1 - y);
    for (int x = 0; x < width; ++x, to += step) {
      std::memcpy(to, from + columns[static_cast<std::size_t>(x)], step);
    }
  }
  return out;
}

}  // namespace LM
