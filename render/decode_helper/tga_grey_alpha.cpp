/*
 * Rewrites a Targa of 8-bit grey plus 8-bit alpha, whether raw or run-length, as an uncompressed
 * 32-bit colour Targa. Each grey value fills blue, green and red, and alpha is kept.
 * TgaHasGreyWithAlpha probes the 18-byte header. WidenTgaGreyWithAlpha rebuilds the header and
 * pixels, and leaves other input unchanged, returning true.
 */
#include "render/decode_helper/tga_grey_alpha.h"

#include "platform/picture_header/byte_order.h"

#include <cstddef>

namespace LM {

namespace {

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::uint8_t kGrey = 3, kGreyRuns = 11, kColour = 2;
constexpr std::uint8_t kAlphaBits = 0x0F, kOrigin = 0x30;

bool GreyWithAlpha(const std::uint8_t* h) {
  // The file must have no colour map, image type 3 or 11, 16 bits a pixel, and 8 alpha bits in the
  // descriptor byte.
  return h[1] == 0 && (h[2] == kGrey || h[2] == kGreyRuns) && h[16] == 16 && (h[17] & kAlphaBits) == 8;
}

}  // namespace

bool TgaHasGreyWithAlpha(HeaderBytes& in) {
  base::ByteReader r = in.At(0, kTgaHeaderBytes);
  std::uint8_t h[kTgaHeaderBytes] = {};
  return r.Read(h, sizeof h) && GreyWithAlpha(h);
}

bool WidenTgaGreyWithAlpha(std::vector<std::uint8_t>& input) {
  if (input.size() < kTgaHeaderBytes || !GreyWithAlpha(input.data())) return true;
  const std::size_t pixels = std::size_t{Le16(input.data() + 12)} * Le16(input.data() + 14);
  // Byte 0 gives the length of the image ID, which is skipped; no map data exists, since byte 1 is
  // 0.
  std::size_t at = kTgaHeaderBytes + input[0];
  if (at > input.size()) return false;
  // A run of two bytes stands for 128 pixels at most: more is no such file.
  if (pixels / 64 > input.size() - at + 1) return false;
  const bool runs = input[2] == kGreyRuns;
  std::vector<std::uint8_t> wide(kTgaHeaderBytes, 0);
  wide[2] = kColour;
  // Bytes 8 to 15 hold the x and y origin, the width and the height.
  for (std::size_t i = 8; i < 16; ++i) wide[i] = input[i];  // origin and sides
  wide[16] = 32;
  // The origin bits are kept and 8 alpha bits are declared.
  wide[17] = static_cast<std::uint8_t>((input[17] & kOrigin) | 8);
  wide.reserve(kTgaHeaderBytes + pixels * 4);
  const auto put = [&wide](std::uint8_t grey, std::uint8_t alpha) { wide.insert(wide.end(), {grey, grey, grey, alpha}); };
  std::size_t done = 0;
  while (done < pixels) {
    std::size_t count = 1;
    bool repeat = false;
    if (runs) {
      if (at >= input.size()) return false;
      const std::uint8_t packet = input[at++];
      // For example, packet 0x85 is a run of 6 copies of one pixel, and 0x05 is 6 raw pixels.
      count = (packet & 0x7F) + 1u;
      repeat = (packet & 0x80) != 0;
    }
    for (std::size_t i = 0; i < count && done < pixels; ++i, ++done) {
      if (at + 2 > input.size()) return false;
      put(input[at], input[at + 1]);
      // A run's one pixel is read again for each copy, and at moves past it only after the last
      // copy.
      if (!repeat || i + 1 == count) at += 2;
    }
  }
  input.swap(wide);
  return true;
}

}  // namespace LM
