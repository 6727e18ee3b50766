/*
 * Turns a BMP described by BmpFields into a FreeImage bitmap one stored row at a time: each row is
 * read from the header bytes, unpacked by BmpFieldRow into RGBA, and copied into the matching scan
 * line. The bitmap has 32 bits a pixel when fields.alpha.top is set and 24 otherwise, and each
 * failure after allocation frees the bitmap and returns null.
 */
#include "render/decode/bmp_fields_decode.h"

#include <cstring>
#include <new>
#include <vector>

#include "render/decode/header_only_bitmap.h"

namespace LM {

FIBITMAP* DecodeBmpFields(HeaderBytes& in, const BmpFields& fields, bool headerOnly) {
  if (headerOnly) return HeaderOnlyBitmap(fields.width, fields.height);
  // Without alpha, of three bytes a pixel, as FreeImage gives such a
  // picture widened.
  const unsigned bytes = fields.alpha.top ? 4 : 3;
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(fields.width), static_cast<int>(fields.height),
                                     static_cast<int>(bytes * 8), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                     FI_RGBA_BLUE_MASK);
  if (!dib) return nullptr;
  try {
    // One RGBA buffer of four bytes a pixel serves every row; the width is widened to size_t
    // before the multiply so it cannot overflow 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{fields.width} * 4);
    for (std::uint32_t y = 0; y < fields.height; ++y) {
      // Rows lie rowBytes apart from pixelsAt; a reader shorter than rowBytes means the data ends
      // inside the row.
      base::ByteReader stored = in.At(fields.pixelsAt + fields.rowBytes * y, static_cast<std::size_t>(fields.rowBytes));
      if (stored.size() < fields.rowBytes) {
        FreeImage_Unload(dib);
        return nullptr;
      }
      BmpFieldRow(fields, stored.current(), rgba.data());
      // Stored bottom row first unless the height says otherwise.
      BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(fields.topDown ? fields.height - 1 - y : y));
      for (std::uint32_t x = 0; x < fields.width; ++x, row += bytes) {
        row[FI_RGBA_RED] = rgba[4 * x];
        row[FI_RGBA_GREEN] = rgba[4 * x + 1];
        row[FI_RGBA_BLUE] = rgba[4 * x + 2];
        // The fourth RGBA byte is copied only in the 32-bit layout and dropped for 24 bits.
        if (bytes == 4) row[FI_RGBA_ALPHA] = rgba[4 * x + 3];
      }
    }
  } catch (const std::bad_alloc&) {
    FreeImage_Unload(dib);
    return nullptr;
  }
  // Zero or negative resolutions leave FreeImage's default in place.
  if (fields.dotsPerMeterX > 0) FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(fields.dotsPerMeterX));
  if (fields.dotsPerMeterY > 0) FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(fields.dotsPerMeterY));
  return dib;
}

}  // namespace LM
