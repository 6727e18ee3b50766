#include "render/decode/tiff_shown_depth.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/picture_file/tiff_client.h"
#include "render/decode/tiff_stored_planes.h"

namespace LM {

namespace {

constexpr int kPhotometricRgb = 2;
constexpr int kUnsignedSamples = 1;
constexpr std::uint64_t kMostNarrowedPixels = std::uint64_t{1} << 28;
// libtiff's own allocations (a strip's or tile's bytes at most): a page of
// the most pixels in three 16-bit samples.
constexpr std::int64_t kMostNarrowedLibraryAllocation = static_cast<std::int64_t>(kMostNarrowedPixels * 6);

// Rows of a decoded piece, three 16-bit samples a pixel as libtiff hands
// them over (in the machine's order), into `out`'s rows at (left, top).
void PlaceNarrowed(FIBITMAP* out, const std::uint8_t* piece, std::size_t pieceRowBytes, std::uint32_t left,
                   std::uint32_t top, std::uint32_t width, std::uint32_t rows, std::uint32_t height) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    // FreeImage's rows go bottom up.
    BYTE* row = FreeImage_GetScanLine(out, static_cast<int>(height - 1 - (top + r))) + std::size_t{left} * 3;
    const std::uint8_t* in = piece + pieceRowBytes * r;
    for (std::uint32_t x = 0; x < width; ++x, row += 3, in += 6) {
      std::uint16_t rgb[3];
      std::memcpy(rgb, in, sizeof rgb);
      row[FI_RGBA_RED] = static_cast<BYTE>(rgb[0] >> 8);
      row[FI_RGBA_GREEN] = static_cast<BYTE>(rgb[1] >> 8);
      row[FI_RGBA_BLUE] = static_cast<BYTE>(rgb[2] >> 8);
    }
  }
}

}  // namespace

bool TiffPageNarrowedHere(const TiffPageStorage& page) {
  return page.photometric == kPhotometricRgb && page.bitsPerSample == 16 && page.samplesPerPixel == 3 &&
         (page.sampleFormat == 0 || page.sampleFormat == kUnsignedSamples) && page.planarConfig == 1 &&
         !page.associatedAlpha;
}

FIBITMAP* DecodeTiffPageNarrowed(HeaderBytes& in) {
  // Its complaints go to libtiff's handlers, which the render library logs
  // and counts: a page it cannot read whole is damaged on every road.
  const TiffClient tiff(in, TiffComplaints::kToHandlers, kMostNarrowedLibraryAllocation);
  if (!tiff) return nullptr;
  const std::optional<TiffStoredLayout> layout = ReadTiffStoredLayout(tiff.get());
  std::uint16_t format = kUnsignedSamples, photometric = 0, extraCount = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (!layout || !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) || photometric != kPhotometricRgb ||
      format != kUnsignedSamples || layout->bitsPerSample != 16 || layout->samplesPerPixel != 3 || extraCount != 0 ||
      layout->planar != PLANARCONFIG_CONTIG) {
    return nullptr;
  }
  // The roads hold a picture to their pixel budget before it gets here;
  // this only keeps a caller without one from asking for any amount.
  const std::uint32_t width = layout->width, height = layout->height;
  if (std::uint64_t{width} * height > kMostNarrowedPixels) return nullptr;
  const std::size_t pieceRowBytes = layout->RowBytes(layout->pieceWidth);
  const tmsize_t pieceBytes = layout->tiled ? TIFFTileSize(tiff.get()) : TIFFStripSize(tiff.get());
  if (pieceBytes <= 0 || static_cast<std::uint64_t>(pieceBytes) < std::uint64_t{pieceRowBytes} * layout->pieceHeight) {
    return nullptr;
  }
  const std::uint32_t across = (width + layout->pieceWidth - 1) / layout->pieceWidth;
  const std::uint32_t down = (height + layout->pieceHeight - 1) / layout->pieceHeight;
  const std::uint64_t pieces = layout->tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
  if (pieces < std::uint64_t{across} * down) return nullptr;
  FIBITMAP* out = nullptr;
  try {
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(pieceBytes));
    out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
    if (!out) return nullptr;
    for (std::uint32_t i = 0; i < down; ++i) {
      for (std::uint32_t j = 0; j < across; ++j) {
        const auto index = static_cast<std::uint32_t>(std::uint64_t{i} * across + j);
        const tmsize_t got = layout->tiled ? TIFFReadEncodedTile(tiff.get(), index, piece.data(), pieceBytes)
                                           : TIFFReadEncodedStrip(tiff.get(), index, piece.data(), pieceBytes);
        const std::uint32_t top = i * layout->pieceHeight, left = j * layout->pieceWidth;
        const std::uint32_t rows = std::min(layout->pieceHeight, height - top);
        // A piece cut short is a page that cannot be shown whole.
        if (got < 0 || static_cast<std::uint64_t>(got) < std::uint64_t{pieceRowBytes} * (layout->tiled ? layout->pieceHeight : rows)) {
          FreeImage_Unload(out);
          return nullptr;
        }
        PlaceNarrowed(out, piece.data(), pieceRowBytes, left, top, std::min(layout->pieceWidth, width - left), rows,
                      height);
      }
    }
    return out;
  } catch (const std::bad_alloc&) {
    if (out) FreeImage_Unload(out);
    return nullptr;
  }
}

bool TakeTiffPageTags(FIBITMAP* shown, FIBITMAP* read) {
  FreeImage_CloneMetadata(shown, read);
  FreeImage_SetDotsPerMeterX(shown, FreeImage_GetDotsPerMeterX(read));
  FreeImage_SetDotsPerMeterY(shown, FreeImage_GetDotsPerMeterY(read));
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(read);
  if (profile && profile->data && profile->size > 0 && !FreeImage_GetICCProfile(shown)->data) {
    if (!FreeImage_CreateICCProfile(shown, profile->data, static_cast<long>(profile->size))) return false;
    FreeImage_GetICCProfile(shown)->flags = profile->flags;
  }
  return true;
}

bool TiffPageDeeperThanShown(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture)) return false;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
  return type == FIT_RGB16 || type == FIT_RGBA16 || type == FIT_UINT16;
}

FIBITMAP* TiffPageAsShown(FIBITMAP* picture) {
  if (!TiffPageDeeperThanShown(picture)) return nullptr;
  // The conversions the display form of the deep picture is made with, so
  // the screen shows the same pixels either way.
  FIBITMAP* shown = nullptr;
  switch (FreeImage_GetImageType(picture)) {
    case FIT_RGB16: shown = FreeImage_ConvertTo24Bits(picture); break;
    case FIT_RGBA16:
      shown = FreeImage_ConvertTo32Bits(picture);
      if (shown) FreeImage_SetTransparent(shown, TRUE);
      break;
    default: shown = FreeImage_ConvertTo8Bits(picture); break;
  }
  if (!shown) return nullptr;
  if (!TakeTiffPageTags(shown, picture)) {
    FreeImage_Unload(shown);
    return nullptr;
  }
  return shown;
}

}  // namespace LM
