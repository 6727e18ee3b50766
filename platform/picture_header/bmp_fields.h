#pragma once
// A BMP of packed pixels (16 or 32 bits a pixel, stored plain or by masks),
// laid out from whichever header it has: the 40-byte one with its masks
// after it (three, or four for the alpha-bitfields compression), the 52-byte
// one with the colour masks inside, the 56-, 108- and 124-byte ones with the
// alpha mask too. One reading for every road (the viewer, the decode
// helper, Lumopeek), which the libraries do not give: FreeImage refuses a
// 32-bit picture with the 56-byte header and leaves a 16-bit one's alpha
// mask unread (GIMP's RGBA 5551 shown opaque), Qt refuses the 56-byte header.
//
// Alpha: the alpha mask where the header holds one (or the compression
// adds it); without one, a 32-bit pixel's byte no colour mask uses is read
// by the fourth-byte rule (fourth_byte_alpha.h), as the plain layout's is;
// a 16-bit pixel without one is opaque. A picture whose alpha samples are
// all 0 is opaque (the rule's other half), which the caller applies.

#include <cstdint>
#include <optional>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/packed_channel.h"

namespace LM {

struct BmpFields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  unsigned bits = 0;  // 16 or 32
  std::uint64_t pixelsAt = 0;
  std::uint64_t rowBytes = 0;
  PackedChannel red, green, blue, alpha;  // alpha.top 0: none
  std::int32_t dotsPerMeterX = 0;
  std::int32_t dotsPerMeterY = 0;
};

// The layout of such a BMP whose rows all lie in the file; none for any
// other (run-length rows, other depths, the 12- and 64-byte headers, a
// file cut short), which the libraries' readers judge.
std::optional<BmpFields> ReadBmpFields(HeaderBytes& in);

// One stored row as R, G, B, A bytes a pixel (alpha 255 where the layout
// has none).
void BmpFieldRow(const BmpFields& fields, const std::uint8_t* stored, std::uint8_t* rgba);

}  // namespace LM
