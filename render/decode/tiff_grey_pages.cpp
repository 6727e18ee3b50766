/*
 * Decodes with libtiff the first page of a grey TIFF into a FreeImage picture: grey with an alpha
 * sample of 8 or 16 bits, or grey alone packed 1, 2 or 4 bits a sample. DecodeTiffGreyPage reads
 * and checks the tags and the pixel cap, then hands off to PackedGreyPicture, or to
 * ReadGreyAndAlpha followed by GreyAndAlphaPicture. Both readers go through ReadPieces. It decodes
 * the strips or tiles plane by plane into one reused buffer and passes each piece, with its place
 * on the page, to a callback that copies its rows out. A bad_alloc from the sample vectors or the
 * piece buffer comes out as null.
 */
#include "render/decode/tiff_grey_pages.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/picture_file/tiff_client.h"

namespace LM {

namespace {

// 2^28 is 268,435,456 pixels, so the library cap below is 2^30 bytes.
constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 28;
// libtiff's own allocations (a strip's bytes at most): a page of the most
// pixels in two 16-bit samples.
constexpr std::int64_t kMostLibraryAllocation = static_cast<std::int64_t>(kMostPixels * 4);

// One decoded piece of the page (a strip or a tile, of one plane or of all
// samples) and where its rows go.
struct Piece {
  // Points into ReadPieces' buffer, which the next piece overwrites, so it is good only during the
  // `place` call.
  const std::uint8_t* bytes = nullptr;
  // Position in page pixels. `width` and `rows` are clipped to the page edge and, for rows, to
  // what was decoded.
  std::uint32_t left = 0, top = 0, width = 0, rows = 0;
  // Stride of a row in the buffer, taken from the full piece width rather than the clipped one.
  std::size_t rowBytes = 0;
  // 0 for interleaved samples; for separate planes, 0 is grey and 1 is alpha.
  int plane = 0;
};

// Every piece of the page's `planes` planes decoded in turn and handed to
// `place`; `rowBytesOf` tells the bytes of a piece's row from its width.
template <typename Place, typename RowBytes>
bool ReadPieces(TIFF* tiff, std::uint32_t width, std::uint32_t height, int planes, RowBytes rowBytesOf,
                Place place) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  // A strip always spans the whole page width.
  std::uint32_t pieceWidth = width, pieceHeight = 0;
  if (tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &pieceWidth) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceHeight)) {
      return false;
    }
  } else if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceHeight)) {
    return false;
  }
  // A RowsPerStrip of 0 becomes 1, and a value larger than the page becomes the height. For
  // example, libtiff's default of 4294967295 on a 100-row page gives 100, so `down` is 1.
  pieceHeight = std::min(std::max(pieceHeight, 1u), height);
  // Guards the division in `across`.
  if (pieceWidth == 0) return false;
  const std::size_t rowBytes = rowBytesOf(pieceWidth);
  const tmsize_t pieceBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  // The buffer must hold every row a piece claims, so the callbacks never read past it. A 16×16
  // tile of 8-bit grey and alpha needs 32 × 16 = 512 bytes.
  if (pieceBytes <= 0 || static_cast<std::uint64_t>(pieceBytes) < std::uint64_t{rowBytes} * pieceHeight) return false;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pieceBytes));
  // Width 100 with 16-wide tiles gives 7 across; the last tile starts at 96 and is clipped to 4
  // columns.
  const std::uint32_t across = tiled ? (width + pieceWidth - 1) / pieceWidth : 1;
  const std::uint32_t down = (height + pieceHeight - 1) / pieceHeight;
  const std::uint64_t perPlane = std::uint64_t{across} * down;
  const std::uint64_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  // Pieces are numbered plane after plane, row by row within a plane, so the file must hold
  // `perPlane` pieces for each plane.
  if (pieces < perPlane * static_cast<std::uint64_t>(planes)) return false;
  for (std::uint64_t index = 0; index < perPlane * static_cast<std::uint64_t>(planes); ++index) {
    const auto at = static_cast<std::uint32_t>(index);
    const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, at, buffer.data(), pieceBytes)
                               : TIFFReadEncodedStrip(tiff, at, buffer.data(), pieceBytes);
    // A read error fails the whole page; a short positive count is still placed.
    if (got < 0) return false;
    // With 7 across and 35 per plane, index 40 is plane 1, piece 5: left 80, top 0.
    const std::uint64_t within = index % perPlane;
    Piece piece;
    piece.bytes = buffer.data();
    piece.plane = static_cast<int>(index / perPlane);
    piece.left = static_cast<std::uint32_t>(within % across) * pieceWidth;
    piece.top = static_cast<std::uint32_t>(within / across) * pieceHeight;
    piece.width = std::min(pieceWidth, width - piece.left);
    piece.rowBytes = rowBytes;
    // A short last strip holds only the rows it decoded.
    piece.rows = std::min({pieceHeight, height - piece.top,
                           static_cast<std::uint32_t>(static_cast<std::uint64_t>(got) / rowBytes)});
    place(piece);
  }
  return true;
}

// Grey and alpha samples of one width, interleaved or in two planes.
template <typename Sample>
bool ReadGreyAndAlpha(TIFF* tiff, std::uint32_t width, std::uint32_t height, bool planar, std::vector<Sample>& grey,
                      std::vector<Sample>& alpha) {
  // Zero-filled, so rows a short strip never reaches stay black and fully transparent.
  grey.assign(std::size_t{width} * height, 0);
  alpha.assign(std::size_t{width} * height, 0);
  // Interleaved pixels hold grey then alpha; separate planes hold one sample each.
  const std::size_t perPixel = planar ? 1 : 2;
  return ReadPieces(
      tiff, width, height, planar ? 2 : 1,
      [perPixel](std::uint32_t pieceWidth) { return std::size_t{pieceWidth} * perPixel * sizeof(Sample); },
      [&](const Piece& piece) {
        for (std::uint32_t row = 0; row < piece.rows; ++row) {
          const auto* in = reinterpret_cast<const Sample*>(piece.bytes + row * piece.rowBytes);
          // Offsets into the page-wide arrays; the same arithmetic serves both planes.
          Sample* greyRow = grey.data() + std::size_t{piece.top + row} * width + piece.left;
          Sample* alphaRow = alpha.data() + std::size_t{piece.top + row} * width + piece.left;
          for (std::uint32_t col = 0; col < piece.width; ++col) {
            if (!planar) {
              // Even samples are grey and odd ones alpha.
              greyRow[col] = in[col * 2];
              alphaRow[col] = in[col * 2 + 1];
            } else {
              (piece.plane == 0 ? greyRow : alphaRow)[col] = in[col];
            }
          }
        }
      });
}

// Grey goes into all three colour channels. 8-bit samples fill a 32-bit bitmap in FreeImage's
// channel order, and 16-bit samples fill RGBA16 as R, G, B, A.
template <typename Sample>
FIBITMAP* GreyAndAlphaPicture(const std::vector<Sample>& grey, const std::vector<Sample>& alpha,
                              std::uint32_t width, std::uint32_t height, bool whiteIsZero, bool associated) {
  constexpr bool wide = sizeof(Sample) == 2;
  // The largest sample value, which stands for white when the alpha is not associated.
  constexpr Sample full = wide ? 0xFFFF : 0xFF;
  FIBITMAP* out = wide ? FreeImage_AllocateT(FIT_RGBA16, static_cast<int>(width), static_cast<int>(height))
                       : FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!out) return nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    // FreeImage keeps the bottom row first.
    BYTE* row = FreeImage_GetScanLine(out, static_cast<int>(height - 1 - y));
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = std::size_t{y} * width + x;
      const Sample a = alpha[at];
      // White as nought: the level counts down from white, which a
      // premultiplied sample holds as its alpha.
      const Sample white = associated ? a : full;
      // For 8-bit straight grey, 30 becomes 225. With associated alpha 128, 30 becomes 98. The min
      // keeps grey above white from wrapping, so it gives 0.
      const Sample level = whiteIsZero ? static_cast<Sample>(white - std::min(grey[at], white)) : grey[at];
      if constexpr (wide) {
        auto* pixel = reinterpret_cast<WORD*>(row) + std::size_t{x} * 4;
        pixel[0] = pixel[1] = pixel[2] = level;
        pixel[3] = a;
      } else {
        BYTE* pixel = row + std::size_t{x} * 4;
        pixel[FI_RGBA_RED] = pixel[FI_RGBA_GREEN] = pixel[FI_RGBA_BLUE] = level;
        pixel[FI_RGBA_ALPHA] = a;
      }
    }
  }
  // Tells FreeImage the 32-bit picture's fourth byte is alpha.
  if (!wide) FreeImage_SetTransparent(out, TRUE);
  return out;
}

// Grey of `bits` bits alone, packed from the high bit, as 8-bit grey.
FIBITMAP* PackedGreyPicture(TIFF* tiff, std::uint32_t width, std::uint32_t height, unsigned bits, bool whiteIsZero) {
  // Palettized 8-bit with the identity grey ramp set below.
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8);
  if (!out) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(out);
  for (unsigned i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  // Largest sample: 1, 3 or 15.
  const unsigned top = (1u << bits) - 1;
  const bool read = ReadPieces(
      tiff, width, height, 1, [bits](std::uint32_t pieceWidth) { return (std::size_t{pieceWidth} * bits + 7) / 8; },
      [&](const Piece& piece) {
        for (std::uint32_t row = 0; row < piece.rows; ++row) {
          const std::uint8_t* in = piece.bytes + row * piece.rowBytes;
          BYTE* line = FreeImage_GetScanLine(out, static_cast<int>(height - 1 - (piece.top + row))) + piece.left;
          for (std::uint32_t col = 0; col < piece.width; ++col) {
            const std::size_t bit = std::size_t{col} * bits;
            // Samples never straddle a byte, since the bit count divides 8. At 2 bits, column 5 is
            // bit 10: byte 1, shift 8 − 2 − 2 = 4, mask 3.
            unsigned value = (in[bit / 8] >> (8 - bits - bit % 8)) & top;
            if (whiteIsZero) value = top - value;
            // Spreads the levels over 0..255; a 2-bit sample of 2 becomes 170.
            line[col] = static_cast<BYTE>(value * 255 / top);
          }
        }
      });
  // On a read failure the half-filled picture is freed.
  if (!read) {
    FreeImage_Unload(out);
    return nullptr;
  }
  return out;
}

}  // namespace

bool TiffGreyPageReadHere(const TiffPageStorage& page) {
  const bool grey = page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE;
  // A sample format of 0 means the tag is absent, which defaults to unsigned integers.
  const bool integers = page.sampleFormat == 0 || page.sampleFormat == SAMPLEFORMAT_UINT;
  return grey && integers &&
         ((page.samplesPerPixel == 2 && (page.bitsPerSample == 8 || page.bitsPerSample == 16)) ||
          (page.samplesPerPixel <= 1 && page.bitsPerSample == 2));
}

FIBITMAP* DecodeTiffGreyPage(HeaderBytes& in) {
  // Its complaints go to libtiff's handlers, which the render library logs.
  const TiffClient tiff(in, TiffComplaints::kToHandlers, kMostLibraryAllocation);
  if (!tiff) return nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, planarConfig = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
    return nullptr;
  }
  // Without the tag the page stays contiguous.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planarConfig);
  if (width == 0 || height == 0 || (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)) {
    return nullptr;
  }
  // The roads hold a picture to their pixel budget before it gets here;
  // this only keeps a caller without one from asking for any amount.
  if (std::uint64_t{width} * height > kMostPixels) return nullptr;
  const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  try {
    // Grey alone of 1, 2 or 4 bits goes to the packed reader; everything else must be exactly grey
    // and alpha.
    if (samples == 1 && (bits == 1 || bits == 2 || bits == 4)) {
      return PackedGreyPicture(tiff.get(), width, height, bits, whiteIsZero);
    }
    if (samples != 2 || (bits != 8 && bits != 16)) return nullptr;
    const bool planar = planarConfig == PLANARCONFIG_SEPARATE;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    // Only a first extra sample marked as associated alpha counts as premultiplied; any other kind
    // is treated as straight alpha.
    const bool associated = TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                            extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    // The sample width picks the element type, and with it the 32-bit or RGBA16 output.
    if (bits == 8) {
      std::vector<std::uint8_t> grey, alpha;
      if (!ReadGreyAndAlpha(tiff.get(), width, height, planar, grey, alpha)) return nullptr;
      return GreyAndAlphaPicture(grey, alpha, width, height, whiteIsZero, associated);
    }
    std::vector<std::uint16_t> grey, alpha;
    if (!ReadGreyAndAlpha(tiff.get(), width, height, planar, grey, alpha)) return nullptr;
    return GreyAndAlphaPicture(grey, alpha, width, height, whiteIsZero, associated);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace LM
