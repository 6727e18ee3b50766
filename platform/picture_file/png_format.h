#pragma once
// What every reader and rewriter of a PNG file's own bytes takes from its
// format: the signature (with the chunk walk, below in png_chunks.h), the
// seven passes of an interlaced picture and the Paeth predictor of its row
// filters, written once.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/picture_header/png_chunks.h"

namespace LM {

// One pass of the rows: every dx-th pixel from x0 of every dy-th row from y0.
struct PngPass {
  std::uint32_t x0, y0, dx, dy;
};
// The seven passes of Adam7 interlacing, in the order they are stored.
constexpr std::array<PngPass, 7> kPngAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
// The one pass of a picture stored without interlacing.
constexpr PngPass kPngWholePass = {0, 0, 1, 1};

// Filter 4's prediction from the bytes left (a), above (b) and above left (c).
inline std::uint8_t PngPaeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace LM
