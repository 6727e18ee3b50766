/*
 * Fixes two BMP layouts in FreeImage pictures. A 16-bit packed picture is copied, channel by
 * channel, into a new 24-bit picture that also gets its metadata and resolution. A 32-bit picture
 * whose fourth bytes never pass the FourthByteAlpha check is made opaque in place. The two
 * functions share no state, and each returns early for a picture not of its kind.
 */
#include "render/decode/packed_pixels.h"

#include <cstddef>
#include <cstdint>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/fourth_byte_alpha.h"
#include "platform/picture_header/packed_channel.h"

namespace LM {

FIBITMAP* WidenedPackedCopy(FIBITMAP* dib) {
  if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 16 ||
      !FreeImage_HasPixels(dib)) {
    return nullptr;
  }
  // The three masks are read once, outside the pixel loop; each channel is then taken from every
  // pixel by its own mask.
  const PackedChannel red = PackedChannelOf(FreeImage_GetRedMask(dib));
  const PackedChannel green = PackedChannelOf(FreeImage_GetGreenMask(dib));
  const PackedChannel blue = PackedChannelOf(FreeImage_GetBlueMask(dib));
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  // On allocation failure the result is null and `dib` is left as it was, so the caller keeps the
  // packed picture. On success the caller owns both pictures.
  FIBITMAP* wide = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
  if (!wide) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* in = FreeImage_GetScanLine(dib, static_cast<int>(y));
    BYTE* out = FreeImage_GetScanLine(wide, static_cast<int>(y));
    // Each row is fetched through FreeImage_GetScanLine because rows are padded. Within a row,
    // `in` steps 2 bytes and `out` steps 3.
    for (unsigned x = 0; x < width; ++x, in += 2, out += 3) {
      const std::uint32_t pixel = Le16(in);
      out[FI_RGBA_RED] = WidenedSample(pixel, red);
      out[FI_RGBA_GREEN] = WidenedSample(pixel, green);
      out[FI_RGBA_BLUE] = WidenedSample(pixel, blue);
    }
  }
  // Metadata and dots per metre are copied so the wide picture can replace the packed one without
  // losing them.
  FreeImage_CloneMetadata(wide, dib);
  FreeImage_SetDotsPerMeterX(wide, FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(wide, FreeImage_GetDotsPerMeterY(dib));
  return wide;
}

void OpaqueWhenNoAlphaWritten(FIBITMAP* dib) {
  if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 32 ||
      !FreeImage_HasPixels(dib)) {
    return;
  }
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FourthByteAlpha fourth;
  // The scan ends at the first row after which fourth.Held() answers true. In that case the fourth
  // bytes are kept as they are.
  for (unsigned y = 0; y < height && !fourth.Held(); ++y) {
    fourth.See(FreeImage_GetScanLine(dib, static_cast<int>(y)), width, 4, FI_RGBA_ALPHA);
  }
  if (fourth.Held()) return;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
    // Every pixel's alpha byte is set to 0xFF. Clearing the transparent flag then stops FreeImage
    // from treating the picture as having alpha.
    for (unsigned x = 0; x < width; ++x, pixel += 4) pixel[FI_RGBA_ALPHA] = 0xFF;
  }
  FreeImage_SetTransparent(dib, FALSE);
}

}  // namespace LM
