/*
 * Rewrites a plain (P1) PBM held in memory as a binary (P4) one, taking each '0' or '1' as one
 * pixel whether or not blanks part them. PbmHasPlainBits looks at the first two bytes through a
 * bounded window. PackPlainPbmBits checks the signature again on the buffer and takes the sides
 * and the raster's start from ProbeNetpbmRaster. It then packs the bits eight to a byte, the
 * leftmost pixel in the top bit, each row starting on a fresh byte.
 */
#include "platform/picture_header/plain_pbm_bits.h"

#include <cstddef>
#include <optional>
#include <string>

#include "platform/picture_header/helper_format_probes.h"

namespace LM {

namespace {

bool IsPlainPbm(const std::uint8_t* magic, std::size_t available) {
  return available >= 2 && magic[0] == 'P' && magic[1] == '1';
}

}  // namespace

bool PbmHasPlainBits(HeaderBytes& in) {
  base::ByteReader r = in.At(0, 2);
  std::uint8_t magic[2] = {};
  return r.Read(magic, sizeof magic) && IsPlainPbm(magic, sizeof magic);
}

bool PackPlainPbmBits(std::vector<std::uint8_t>& input) {
  if (!IsPlainPbm(input.data(), input.size())) return true;
  MemoryHeaderBytes in(input.data(), input.size());
  const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
  // Every pixel takes a byte of the file at least.
  if (!raster || raster->rasterStart > input.size() || raster->width > input.size() ||
      raster->height > input.size() / raster->width) {
    return false;
  }
  // Rows round up to whole bytes: a width of 10 takes 2 bytes, and the last six bits of the second
  // stay 0.
  const std::size_t width = raster->width, height = raster->height, rowBytes = (width + 7) / 8;
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  std::vector<std::uint8_t> packed(header.begin(), header.end());
  // Zero-filled, so only the '1' pixels need a bit set.
  packed.resize(header.size() + rowBytes * height, 0);
  std::size_t at = raster->rasterStart;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = packed.data() + header.size() + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x) {
      // Blanks, and anything else but a bit, part the bits or not at all;
      // a comment runs to the end of its line.
      while (at < input.size() && input[at] != '0' && input[at] != '1') {
        if (input[at] == '#') {
          while (at < input.size() && input[at] != '\n' && input[at] != '\r') ++at;
        } else {
          ++at;
        }
      }
      // Out of bytes before width x height digits came; `input` is still untouched, since it is
      // swapped only at the end.
      if (at >= input.size()) return false;
      // Pixel x = 9 lands in byte 1 under mask 0x80 >> 1 = 0x40.
      if (input[at++] == '1') row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  input.swap(packed);
  return true;
}

}  // namespace LM
