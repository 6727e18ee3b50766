#pragma once
// Quarter turns of pixels as a file stores them: rows of packed samples of
// any width in bits, so a file's own pixel bytes can be turned and written
// back in their own form (grey with alpha, 2- and 4-bit palettes, 16-bit
// samples, bit-field masks), which no decoded picture keeps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/shared/exif_orientation.h"

namespace LM {

// Rows top-down, each `stride` bytes; a pixel of fewer than 8 bits sits
// with its neighbours in a byte, the leftmost in the high bits.
struct PackedRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bitsPerPixel = 0;  // 1, 2 or 4, or whole bytes
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;
};

// The smallest row of `width` such pixels, rounded up to `align` bytes.
std::size_t PackedStride(std::uint32_t width, unsigned bitsPerPixel, std::size_t align);

// `in` mirrored (steps.mirror), then turned clockwise; rows of the result
// are padded to `align` bytes with zeros. None when the raster does not hold
// what its sizes say; std::bad_alloc when memory runs out.
std::optional<PackedRaster> TurnPacked(const PackedRaster& in, OrientationSteps steps,
                                       std::size_t align);

// The sides of `in` once turned by `steps`.
std::uint32_t TurnedWidth(const PackedRaster& in, OrientationSteps steps);
std::uint32_t TurnedHeight(const PackedRaster& in, OrientationSteps steps);
// Row `y` of what TurnPacked makes, into `row` (its packed bytes, no
// padding; zeroed here first), for a writer that turns as it writes
// and so never holds the turned picture beside the stored one. `in` must
// hold what its sizes say (TurnPacked checks that).
void TurnedRow(const PackedRaster& in, OrientationSteps steps, std::uint32_t y, std::uint8_t* row);

}  // namespace LM
