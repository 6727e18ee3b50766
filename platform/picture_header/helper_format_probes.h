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
// Radiance: the resolution line after the header's blank line.
std::optional<DeclaredExtent> ProbeRadianceHeader(HeaderBytes& in);

// What a Radiance header says, read as its library reads the lines (and
// more leniently: lines may end in CR LF and run to any length): the
// resolution line that follows the blank line ends the header.
struct RadianceHeader {
  std::uint64_t width = 0;   // columns (the X side), saturated
  std::uint64_t height = 0;  // rows (the Y side), saturated
  // Offsets of the two axes' signs on the resolution line ('+' or '-'
  // before 'X' and 'Y'), and where the raster starts after it.
  std::uint64_t ySignAt = 0;
  std::uint64_t xSignAt = 0;
  std::uint64_t rasterStart = 0;
  bool bottomRowFirst = false;    // "+Y"
  bool rightColumnFirst = false;  // "-X"
  bool columnsFirst = false;      // the X side written first
  // Every side written without a minus sign and within 2^31 - 1, as the
  // library's integers hold them.
  bool sidesFitLibrary = true;
  // The header as the library reads its lines: ends of line without CR,
  // and none longer than the library's line.
  bool libraryReadsLines = true;
};
std::optional<RadianceHeader> ReadRadianceHeader(HeaderBytes& in);

// A netpbm picture (P1 to P7) or a PFM, as its header declares it: the
// sides, where the raster starts and how long it is. The fields are read
// as the library reads them: any byte but a digit or a comment before a
// number is passed over, the byte after a number's digits ends it (a '#'
// there too), and no blank need part the signature from the first number;
// a number of any length is read, saturated. A PFM's scale takes the rest
// of its line. PAM (P7) is read by its keys.
struct NetpbmRaster {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t rasterStart = 0;
  // Binary kinds: the raster's exact length (saturated, never wrapped).
  // P1 to P3: the least the decimal samples can take.
  std::uint64_t rasterBytes = 0;
  bool text = false;
  // A PFM: where its scale's text starts (past the byte that ended the
  // height), which runs to the end of its line.
  std::uint64_t scaleStart = 0;
};
// None for a header that is not one of these or declares no picture (a
// side or the maximum sample value of 0, a maximum past 65535, a PAM
// header without its end line), or that ends before the raster could
// start. The header is read as far as a file may run before its length
// alone refuses it (kFileSlackBytes).
std::optional<NetpbmRaster> ProbeNetpbmRaster(HeaderBytes& in);

}  // namespace LM
