/*
 * Turns packed rasters by working back from each output pixel to the source pixel it comes from.
 * TurnPacked checks that the raster holds what its sizes say, lays out the result with aligned
 * rows, and fills it one row at a time through TurnedRow. A writer can also call TurnedRow
 * directly. Pixels smaller than a byte are read and written by bit position; whole-byte pixels are
 * copied.
 */
#include "render/turns/packed_turn.h"

#include <cstring>

namespace LM {

std::size_t PackedStride(std::uint32_t width, unsigned bitsPerPixel, std::size_t align) {
  // Bits round up to whole bytes, then to a multiple of align: 5 pixels of 4 bits are 20 bits,
  // which is 3 bytes, or 4 bytes with align 4.
  const std::size_t bytes = (std::size_t{width} * bitsPerPixel + 7) / 8;
  return align <= 1 ? bytes : (bytes + align - 1) / align * align;
}

namespace {

unsigned SubByteAt(const std::uint8_t* row, std::uint32_t x, unsigned bits) {
  const std::size_t bit = std::size_t{x} * bits;
  // The leftmost pixel sits in the high bits: with 2 bits, x = 1 starts at bit 2 and is shifted
  // right by 4. TurnPacked accepts only sizes that divide 8, so no pixel straddles two bytes.
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void PutSubByte(std::uint8_t* row, std::uint32_t x, unsigned bits, unsigned value) {
  const std::size_t bit = std::size_t{x} * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  // This ORs into the byte, so the row must start zeroed; TurnedRow clears it first.
  row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
}

// Brings negative counts into 0 to 3 as well: -1 gives 3.
int TurnsOf(OrientationSteps steps) { return ((steps.quarterTurns % 4) + 4) % 4; }

}  // namespace

std::uint32_t TurnedWidth(const PackedRaster& in, OrientationSteps steps) {
  return TurnsOf(steps) % 2 != 0 ? in.height : in.width;
}

std::uint32_t TurnedHeight(const PackedRaster& in, OrientationSteps steps) {
  return TurnsOf(steps) % 2 != 0 ? in.width : in.height;
}

void TurnedRow(const PackedRaster& in, OrientationSteps steps, std::uint32_t oy, std::uint8_t* target) {
  const unsigned bits = in.bitsPerPixel;
  const int turns = TurnsOf(steps);
  const std::uint32_t w = in.width, h = in.height;
  const std::uint32_t width = TurnedWidth(in, steps);
  const std::size_t pixelBytes = bits / 8;
  std::memset(target, 0, PackedStride(width, bits, 1));
  for (std::uint32_t ox = 0; ox < width; ++ox) {
    // Where the output pixel comes from in the mirrored source.
    std::uint32_t sx = ox, sy = oy;
    switch (turns) {
      // This is the clockwise quarter: with w = 3 and h = 2, output (0, 0) takes source (0, 1),
      // the bottom-left pixel.
      case 1: sx = oy; sy = h - 1 - ox; break;
      case 2: sx = w - 1 - ox; sy = h - 1 - oy; break;
      case 3: sx = w - 1 - oy; sy = ox; break;
      default: break;
    }
    // Mirroring the source x after the turn mapping means the source is mirrored first, then
    // turned.
    if (steps.mirror) sx = w - 1 - sx;
    const std::uint8_t* source = in.bytes.data() + sy * in.stride;
    if (bits < 8) {
      PutSubByte(target, ox, bits, SubByteAt(source, sx, bits));
    } else {
      std::memcpy(target + ox * pixelBytes, source + sx * pixelBytes, pixelBytes);
    }
  }
}

std::optional<PackedRaster> TurnPacked(const PackedRaster& in, OrientationSteps steps,
                                       std::size_t align) {
  const unsigned bits = in.bitsPerPixel;
  if (bits == 0 || (bits < 8 ? 8 % bits != 0 : bits % 8 != 0) || in.width == 0 || in.height == 0)
    return std::nullopt;
  if (in.stride < PackedStride(in.width, bits, 1) ||
      in.bytes.size() / in.stride < in.height) {
    return std::nullopt;
  }
  PackedRaster out;
  out.width = TurnedWidth(in, steps);
  out.height = TurnedHeight(in, steps);
  out.bitsPerPixel = bits;
  out.stride = PackedStride(out.width, bits, align);
  // The zero fill keeps row padding zero, since TurnedRow clears only the packed part of each row.
  out.bytes.assign(out.stride * out.height, 0);
  for (std::uint32_t oy = 0; oy < out.height; ++oy) TurnedRow(in, steps, oy, out.bytes.data() + oy * out.stride);
  return out;
}

}  // namespace LM
