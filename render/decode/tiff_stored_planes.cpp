/*
 * Reads one TIFF directory's stored samples with libtiff into one byte buffer a plane, each row
 * packed to whole bytes. ReadTiffStoredLayout must come first. ReadTiffStoredPlanes relies on what
 * it checked: nonzero sides, samples and pieces, and a strip height clamped to the page. Strips
 * are decoded straight into their rows of the plane. Tiles are decoded one at a time into a single
 * scratch tile, then copied row by row and cut at the page's right and bottom edges.
 */
#include "render/decode/tiff_stored_planes.h"

#include <algorithm>
#include <cstring>

namespace LM {

std::optional<TiffStoredLayout> ReadTiffStoredLayout(TIFF* tiff) {
  TiffStoredLayout layout;
  // Width and height have no default, so a page missing either tag is refused rather than given a
  // zero size.
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) ||
      layout.width == 0 || layout.height == 0) {
    return std::nullopt;
  }
  // The defaulted fields take the TIFF defaults when their tags are absent: one bit, one sample,
  // contiguous planes.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  // With no samples, or no bits a sample, every row would be zero bytes long.
  if (layout.bitsPerSample == 0 || layout.bitsPerSample > 64 || layout.samplesPerPixel == 0) return std::nullopt;
  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.pieceWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.pieceHeight) || layout.pieceWidth == 0 ||
        layout.pieceHeight == 0) {
      return std::nullopt;
    }
  } else {
    layout.pieceWidth = layout.width;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.pieceHeight);
    // A missing or oversized rows-per-strip becomes the page height, and a zero becomes one row,
    // so the strip count below never divides by zero.
    layout.pieceHeight = std::clamp<std::uint32_t>(layout.pieceHeight, 1, layout.height);
  }
  return layout;
}

bool ReadTiffStoredPlanes(TIFF* tiff, const TiffStoredLayout& layout, std::vector<TiffPlane>& planes) {
  const std::size_t rowBytes = layout.RowBytes(layout.width);
  // Each plane made in its place: a plane copied in would be held twice
  // for a moment.
  planes.assign(static_cast<std::size_t>(layout.Planes()), TiffPlane());
  for (TiffPlane& plane : planes) plane.resize(rowBytes * layout.height);
  if (!layout.tiled) {
    // Strips a plane, rounded up: a height of 100 with 32 rows a strip gives 4, the last of them 4
    // rows.
    const std::uint32_t strips = (layout.height + layout.pieceHeight - 1) / layout.pieceHeight;
    // Separate planes store all of plane 0's strips, then plane 1's, so strip p * strips + s must
    // exist for every plane. The product is taken in 64 bits so it cannot wrap.
    if (TIFFNumberOfStrips(tiff) < std::uint64_t{strips} * planes.size()) return false;
    for (std::size_t p = 0; p < planes.size(); ++p) {
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t top = s * layout.pieceHeight;
        const std::size_t bytes = rowBytes * std::min(layout.pieceHeight, layout.height - top);
        const tmsize_t got = TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(p * strips + s),
                                                  planes[p].data() + rowBytes * top, static_cast<tmsize_t>(bytes));
        // A strip that decodes short fails the whole page instead of leaving its rows zero.
        if (got != static_cast<tmsize_t>(bytes)) return false;
      }
    }
    return true;
  }
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  const std::size_t tileRowBytes = layout.RowBytes(layout.pieceWidth);
  // The copy below takes pieceHeight rows of tileRowBytes from each tile, so libtiff's tile size
  // must cover them.
  if (tileBytes <= 0 || static_cast<std::uint64_t>(tileBytes) < std::uint64_t{tileRowBytes} * layout.pieceHeight) {
    return false;
  }
  TiffPlane tile(static_cast<std::size_t>(tileBytes));
  for (std::size_t p = 0; p < planes.size(); ++p) {
    for (std::uint32_t top = 0; top < layout.height; top += layout.pieceHeight) {
      for (std::uint32_t left = 0; left < layout.width; left += layout.pieceWidth) {
        // Plane p picks the sample plane of a separate page; for an interleaved page p is only 0.
        const std::uint32_t index = TIFFComputeTile(tiff, left, top, 0, static_cast<std::uint16_t>(p));
        if (TIFFReadEncodedTile(tiff, index, tile.data(), tileBytes) < 0) return false;
        // The tile's left edge as a byte offset in a packed row. For 8-bit RGB (24 bits) 100 wide
        // with 64-wide tiles, the second tile starts at byte 192 and copies min(192, 300 - 192) =
        // 108 bytes.
        const std::size_t at = static_cast<std::size_t>(std::uint64_t{left} * layout.ElementBits() / 8);
        const std::size_t bytes = std::min(tileRowBytes, rowBytes - at);
        // Rows of the last tile row that fall below the page are skipped.
        for (std::uint32_t r = 0; r < layout.pieceHeight && top + r < layout.height; ++r) {
          std::memcpy(planes[p].data() + rowBytes * (top + r) + at, tile.data() + tileRowBytes * r, bytes);
        }
      }
    }
  }
  return true;
}

}  // namespace LM
