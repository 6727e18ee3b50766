#pragma once
// The sizes declared by the formats only the decode helper reads: their
// headers are read here as bytes, so that the viewer and the helper hold a
// file to the same budget without a library reading the header first. Every
// read is a bounded window onto the source.

#include <cstdint>
#include <optional>

#include "platform/picture_header/declared_extent.h"

namespace LM {

class HeaderBytes;

// SGI: the magic number, then the sides as 16-bit values.
std::optional<DeclaredExtent> ProbeSgiHeader(HeaderBytes& in);
// WBMP type 0: multi-byte sides of seven bits a byte.
std::optional<DeclaredExtent> ProbeWbmpHeader(HeaderBytes& in);
// A JPEG 2000 codestream at `at`: SIZ follows the SOC marker.
std::optional<DeclaredExtent> ProbeJ2kHeader(HeaderBytes& in, std::uint64_t at = 0);
// A JP2 file: the larger of its image header box and its codestream's SIZ.
std::optional<DeclaredExtent> ProbeJp2Header(HeaderBytes& in);
// PCX: the window of its 128-byte header.
std::optional<DeclaredExtent> ProbePcxHeader(HeaderBytes& in);
// PFM ("PF" colour, "Pf" grey): the sides after the signature.
std::optional<DeclaredExtent> ProbePfmHeader(HeaderBytes& in);
// Radiance: the resolution line after the header's blank line.
std::optional<DeclaredExtent> ProbeRadianceHeader(HeaderBytes& in);

// A netpbm picture (P1 to P7) or a PFM, as its header declares it: the
// sides, where the raster starts and how long it is.
struct NetpbmRaster {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t rasterStart = 0;
  // Binary kinds: the raster's exact length (saturated, never wrapped).
  // P1 to P3: the least the decimal samples can take.
  std::uint64_t rasterBytes = 0;
  bool text = false;
};
// None for a header that is not one of these or declares no picture (a
// side or the maximum sample value of 0, a maximum past 65535, a PAM
// header without its end line).
std::optional<NetpbmRaster> ProbeNetpbmRaster(HeaderBytes& in);

}  // namespace LM
