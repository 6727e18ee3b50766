#include "render/decode_helper/pcd_base.h"

#include <algorithm>
#include <cmath>

namespace LM {

namespace {

constexpr std::uint64_t kBaseAt = 0x30000;
constexpr unsigned kWidth = 768, kHeight = 512;
// Each pair of rows: two rows of luma, then a row of each chroma at half
// the width.
constexpr std::size_t kPairBytes = kWidth * 2 + kWidth;

BYTE Channel(double value) { return static_cast<BYTE>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

FIBITMAP* DecodePcdBase(HeaderBytes& in) {
  const std::size_t bytes = kPairBytes * (kHeight / 2);
  if (in.Size() < kBaseAt + bytes) return nullptr;
  base::ByteReader stored = in.At(kBaseAt, bytes);
  if (stored.size() != bytes) return nullptr;
  const std::uint8_t* base = stored.current();
  FIBITMAP* out = FreeImage_Allocate(kWidth, kHeight, 24);
  if (!out) return nullptr;
  // PhotoYCC to RGB as its makers give it, then the extended range of 0 to
  // 1.402 brought to the display's 0 to 1.
  constexpr double kRange = 1.402;
  for (unsigned y = 0; y < kHeight; ++y) {
    const std::uint8_t* pair = base + (y / 2) * kPairBytes;
    const std::uint8_t* luma = pair + (y % 2) * kWidth;
    const std::uint8_t* c1 = pair + 2 * kWidth;
    const std::uint8_t* c2 = c1 + kWidth / 2;
    BYTE* row = FreeImage_GetScanLine(out, static_cast<int>(kHeight - 1 - y));
    for (unsigned x = 0; x < kWidth; ++x, row += 3) {
      const double l = 1.3584 * luma[x];
      const double blue = c1[x / 2] - 156.0, red = c2[x / 2] - 137.0;
      row[FI_RGBA_RED] = Channel((l + 1.8215 * red) / kRange);
      row[FI_RGBA_GREEN] = Channel((l - 0.4303 * blue - 0.9271 * red) / kRange);
      row[FI_RGBA_BLUE] = Channel((l + 2.2179 * blue) / kRange);
    }
  }
  return out;
}

}  // namespace LM
