#pragma once
// What decoding a picture may hold in memory at its peak, by where it is
// decoded. The viewer's own process keeps its 32-bit picture. The decode
// helper's decoder holds a picture of its own, then a 32-bit copy, and the
// viewer its copy of that; the helper reads a file where its decoder asks,
// but takes the few formats whose header it puts in order whole.

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>

#include "render/decode/in_process_formats.h"
#include "render/decode/picture_budget.h"

namespace LM {

// Up to four float channels a pixel in the helper's decoder.
constexpr std::uint64_t kHelperDecoderBytesPerPixel = 16;
// The most the helper takes into memory whole (a file it must read whole,
// or input that is no regular file).
constexpr std::uint64_t kHelperWholeInputBytes = std::uint64_t{1} << 30;

// The formats the helper may read whole, within their file budget, to put
// their header in the order its library reads (Radiance), round a DDS's
// sides to whole blocks, narrow an SGI's two-byte samples (only those), look
// up a Sun raster's full colour map (only that), make a 16-colour PCX's
// planes one or a grey Targa with alpha colour (only those), pack a plain
// PBM's bits or make a plain PGM's or PPM's samples binary, read a
// hold-and-modify ILBM or find an XPM's transparent pixels.
constexpr bool HelperTakesWhole(FREE_IMAGE_FORMAT fif) {
  return fif == FIF_HDR || fif == FIF_DDS || fif == FIF_SGI || fif == FIF_XPM || fif == FIF_RAS ||
         fif == FIF_PCX || fif == FIF_TARGA || fif == FIF_PBM || fif == FIF_PGM || fif == FIF_PPM || fif == FIF_IFF;
}

// Bytes a decode of `pixels` pixels from a file of `fileBytes` may hold at
// once. The pixels are at most the animation budget, so it cannot wrap.
inline std::uint64_t PeakBytesOfDecode(FREE_IMAGE_FORMAT fif, std::uint64_t pixels,
                                       std::uint64_t fileBytes) {
  if (DecodedInProcess(fif)) return pixels * kDecodedPixelBytes;
  const std::uint64_t taken = HelperTakesWhole(fif) ? std::min(fileBytes, kHelperWholeInputBytes) : 0;
  return taken + pixels * (kHelperDecoderBytesPerPixel + 2 * kDecodedPixelBytes);
}

}  // namespace LM
