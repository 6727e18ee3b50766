#include "render/turns/packed_turn.h"

#include <cstring>

namespace LM {

std::size_t PackedStride(std::uint32_t width, unsigned bitsPerPixel, std::size_t align) {
  const std::size_t bytes = (std::size_t{width} * bitsPerPixel + 7) / 8;
  return align <= 1 ? bytes : (bytes + align - 1) / align * align;
}

namespace {

unsigned SubByteAt(const std::uint8_t* row, std::uint32_t x, unsigned bits) {
  const std::size_t bit = std::size_t{x} * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void PutSubByte(std::uint8_t* row, std::uint32_t x, unsigned bits, unsigned value) {
  const std::size_t bit = std::size_t{x} * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
}

}  // namespace

std::optional<PackedRaster> TurnPacked(const PackedRaster& in, OrientationSteps steps,
                                       std::size_t align) {
  const unsigned bits = in.bitsPerPixel;
  if (bits == 0 || (bits < 8 ? 8 % bits != 0 : bits % 8 != 0) || in.width == 0 || in.height == 0)
    return std::nullopt;
  if (in.stride < PackedStride(in.width, bits, 1) ||
      in.bytes.size() / in.stride < in.height) {
    return std::nullopt;
  }
  const int turns = ((steps.quarterTurns % 4) + 4) % 4;
  const bool swap = turns % 2 != 0;
  PackedRaster out;
  out.width = swap ? in.height : in.width;
  out.height = swap ? in.width : in.height;
  out.bitsPerPixel = bits;
  out.stride = PackedStride(out.width, bits, align);
  out.bytes.assign(out.stride * out.height, 0);
  const std::uint32_t w = in.width, h = in.height;
  const std::size_t pixelBytes = bits / 8;
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    std::uint8_t* target = out.bytes.data() + oy * out.stride;
    for (std::uint32_t ox = 0; ox < out.width; ++ox) {
      // Where the output pixel comes from in the mirrored source.
      std::uint32_t sx = ox, sy = oy;
      switch (turns) {
        case 1: sx = oy; sy = h - 1 - ox; break;
        case 2: sx = w - 1 - ox; sy = h - 1 - oy; break;
        case 3: sx = w - 1 - oy; sy = ox; break;
        default: break;
      }
      if (steps.mirror) sx = w - 1 - sx;
      const std::uint8_t* source = in.bytes.data() + sy * in.stride;
      if (bits < 8) {
        PutSubByte(target, ox, bits, SubByteAt(source, sx, bits));
      } else {
        std::memcpy(target + ox * pixelBytes, source + sx * pixelBytes, pixelBytes);
      }
    }
  }
  return out;
}

}  // namespace LM
