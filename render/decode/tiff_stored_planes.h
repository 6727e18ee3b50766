#pragma once
// A TIFF page's samples as stored, every plane whole (one for interleaved
// samples, one a sample for separate planes), rows packed to whole bytes,
// read with libtiff from its strips or tiles: for the roads that need the
// stored samples themselves (a turn written back bit for bit, pages of
// samples FreeImage does not read).

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace LM {

struct TiffStoredLayout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitsPerSample = 1, samplesPerPixel = 1, planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  std::uint32_t pieceWidth = 0, pieceHeight = 0;  // a tile's size, or the width and rows of a strip

  int Planes() const { return planar == PLANARCONFIG_SEPARATE ? samplesPerPixel : 1; }
  // Bits of one element of a plane: a pixel, or one sample of it.
  unsigned ElementBits() const {
    return planar == PLANARCONFIG_SEPARATE ? bitsPerSample : unsigned{bitsPerSample} * samplesPerPixel;
  }
  std::size_t RowBytes(std::uint32_t across) const {
    return static_cast<std::size_t>((std::uint64_t{across} * ElementBits() + 7) / 8);
  }
};

// The layout of the directory libtiff has in hand; none without a size, or
// with samples or pieces of none.
std::optional<TiffStoredLayout> ReadTiffStoredLayout(TIFF* tiff);

using TiffPlane = std::vector<std::uint8_t>;

// Every plane of the page as stored. False when a strip or tile cannot be
// read whole (memory short throws).
bool ReadTiffStoredPlanes(TIFF* tiff, const TiffStoredLayout& layout, std::vector<TiffPlane>& planes);

}  // namespace LM
