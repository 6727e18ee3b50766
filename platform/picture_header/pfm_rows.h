#pragma once
// A PFM read a row at a time from its file, never whole: "PF" (colour) or
// "Pf" (grey), the width and the height, a scale whose sign gives the byte
// order of the floats, then the rows of 32-bit floats, the bottom row
// first. A 7000 x 7000 colour file is 588 MB of floats; a reader that hands
// each row on as it reads it holds one row.
//
// The header is read as FreeImage read it before, so that every file shows
// as it did and every file refused stays refused: the sides as the other
// netpbm headers' (ProbeNetpbmRaster), the scale as a C float from the rest
// of the height's line, which must end within 256 bytes; a scale above 0
// means big-endian floats, any other (0, negative, NaN) little-endian. The
// scale's size plays no part, and the samples are the floats as stored,
// NaN and infinities too.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace LM {

class HeaderBytes;

struct PfmLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 0;  // 3 for "PF", 1 for "Pf"
  bool littleEndian = false;
  std::uint64_t rasterStart = 0;

  std::size_t RowSamples() const { return std::size_t{width} * channels; }
  std::size_t RowBytes() const { return RowSamples() * 4; }
};

// The header of the PFM `in`, none when it is no PFM header (another
// signature, a side of 0, a scale that is no number or whose line runs on)
// or the file does not hold the rows it declares.
std::optional<PfmLayout> ReadPfmLayout(HeaderBytes& in);

// Stored row `index` (0 is the first stored, the picture's bottom row) as
// RowSamples() floats in this machine's order; false when the file no longer
// holds it (cut short since its header was read).
bool ReadPfmRow(HeaderBytes& in, const PfmLayout& layout, std::uint32_t index, float* samples);

}  // namespace LM
