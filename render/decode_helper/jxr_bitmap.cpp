#include "render/decode_helper/jxr_bitmap.h"

#include <cstring>

#include "render/decode_helper/jxr_decode.h"
#include "render/decode_helper/jxr_sides.h"
#include "render/decode/decoded_pixels_format.h"
#include "platform/picture_header/declared_extent.h"

// Exported by the FreeImage installed here, whose header leaves it out: a
// bitmap of a picture's sides without its pixels, as a header-only load
// makes.
extern "C" DLL_API FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeader(BOOL header_only, int width, int height, int bpp,
                                                                   unsigned red_mask, unsigned green_mask,
                                                                   unsigned blue_mask);

namespace LM {

namespace {

// The refusal when the container states no sides, or too many pixels.
int JxrSidesRefusal(const std::optional<JxrSides>& sides) {
  if (!sides) return kDecodeHelperNotDecodable;
  if (std::uint64_t{sides->width} * sides->height > kMaxPicturePixels) return kDecodeHelperOverPixelBudget;
  return 0;
}

}  // namespace

JxrBitmap JxrHeaderBitmap(HeaderBytes& in) {
  const std::optional<JxrSides> sides = ReadJxrSides(in);
  if (const int refusal = JxrSidesRefusal(sides)) return {nullptr, refusal};
  FIBITMAP* header = FreeImage_AllocateHeader(TRUE, static_cast<int>(sides->width), static_cast<int>(sides->height), 32,
                                                0, 0, 0);
  return {header, header ? 0 : kDecodeHelperOutOfMemory};
}

JxrBitmap DecodeJxrBitmap(const std::vector<BYTE>& bytes) {
  MemoryHeaderBytes in(bytes.data(), bytes.size());
  const std::optional<JxrSides> sides = ReadJxrSides(in);
  if (const int refusal = JxrSidesRefusal(sides)) return {nullptr, refusal};
  // A picture to be turned or mirrored once decoded, which the library
  // leaves undone: none of the reference encoder's, and shown unturned it
  // would be shown wrong.
  if (sides->orientation != 0) return {nullptr, kDecodeHelperUnsupportedKind};
  const JxrPixels pixels = DecodeJxr(bytes.data(), bytes.size());
  switch (pixels.outcome) {
    case JxrOutcome::kDecoded: break;
    case JxrOutcome::kUnsupported: return {nullptr, kDecodeHelperUnsupportedKind};
    case JxrOutcome::kOutOfMemory: return {nullptr, kDecodeHelperOutOfMemory};
    case JxrOutcome::kDamaged: return {nullptr, kDecodeHelperNotDecodable};
  }
  // The coded picture may differ from what its container says: held to
  // the budget again.
  if (std::uint64_t{pixels.width} * pixels.height > kMaxPicturePixels) return {nullptr, kDecodeHelperOverPixelBudget};
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(pixels.width), static_cast<int>(pixels.height), 32);
  if (!dib) return {nullptr, kDecodeHelperOutOfMemory};
  const std::size_t rowBytes = std::size_t{pixels.width} * 4;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    // FreeImage keeps its rows bottom first.
    std::memcpy(FreeImage_GetScanLine(dib, static_cast<int>(pixels.height - 1 - y)), pixels.bgra.data() + y * rowBytes,
                rowBytes);
  }
  return {dib, 0};
}

}  // namespace LM
