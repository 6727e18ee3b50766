/*
 * Decodes the first page of a TIFF that holds grey plus one alpha sample, 8 or 16 bits each, and
 * builds a FreeImage picture from it. libtiff reads the file through a caller's byte callback:
 * Source and the Proc functions adapt that callback to libtiff's client I/O, read-only and without
 * mapping. ReadSamples walks every strip or tile, and Place scatters each decoded piece into
 * separate full-page grey and alpha arrays. ToPicture then writes those arrays bottom-up into a
 * 32-bit or RGBA16 picture, inverting white-as-zero grey. Bad tags, failed reads and allocation
 * failures all yield null.
 */
#include "render/tiff_grey_alpha.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace LM {

namespace {

constexpr int kPhotometricWhiteIsZero = 0;
constexpr int kPhotometricBlackIsZero = 1;

// Read position over the callback. A seek may carry the position past size, in which case reads
// return 0.
struct Source {
  const TiffBytesAt* read;
  std::uint64_t size;
  std::uint64_t position;
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t count) {
  auto* source = static_cast<Source*>(handle);
  // Reads are clipped to the bytes left, so the callback is never asked for bytes past size. For
  // example, size 100, position 90 and count 50 ask for 10 bytes.
  if (count <= 0 || source->position >= source->size) return 0;
  const auto wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source->size - source->position));
  // The position advances by what the callback returned, which may be fewer bytes than were asked
  // for.
  const std::size_t got = (*source->read)(source->position, out, wanted);
  source->position += got;
  return static_cast<tmsize_t>(got);
}

// Writes always fail with -1, since the file is opened for reading only.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  const std::uint64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->size : 0;
  // A seek whose target would pass the largest 64-bit value fails with -1 instead of wrapping.
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
  source->position = base + offset;
  return source->position;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return static_cast<Source*>(handle)->size; }

// Returning 0 refuses mapping, so libtiff reads through ReadProc instead.
int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// One decoded piece of the page (a strip or a tile, of one plane or both
// samples) and where its samples go.
struct Piece {
  // Pixel rectangle of the piece on the page. It may reach past the right or bottom edge, and
  // Place clips it there.
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  int plane = -1;  // -1: both samples, interleaved
};

// The samples of one piece laid into the grey-and-alpha rows of the page.
template <typename Sample>
void Place(const std::vector<std::uint8_t>& buffer, const Piece& piece, std::uint32_t pieceRowSamples,
           std::vector<Sample>& grey, std::vector<Sample>& alpha, std::uint32_t width, std::uint32_t height) {
  // The byte buffer is read as Sample values, with rows of the piece pieceRowSamples apart. Rows
  // and columns that fall beyond the page are skipped.
  const auto* samples = reinterpret_cast<const Sample*>(buffer.data());
  for (std::uint32_t row = 0; row < piece.height && piece.top + row < height; ++row) {
    const Sample* in = samples + std::size_t{row} * pieceRowSamples;
    for (std::uint32_t col = 0; col < piece.width && piece.left + col < width; ++col) {
      const std::size_t at = std::size_t{piece.top + row} * width + piece.left + col;
      if (piece.plane < 0) {
        // Interleaved samples come as grey, then alpha, for each pixel.
        grey[at] = in[col * 2];
        alpha[at] = in[col * 2 + 1];
      } else {
        (piece.plane == 0 ? grey : alpha)[at] = in[col];
      }
    }
  }
}

// Fills grey and alpha with width times height samples each, in top-down rows, leaving zero
// wherever no piece writes. Returns false when the layout tags are missing, or when the piece
// counts or sizes libtiff reports cannot hold the page.
template <typename Sample>
bool ReadSamples(TIFF* tiff, std::uint32_t width, std::uint32_t height, bool planar, std::vector<Sample>& grey,
                 std::vector<Sample>& alpha) {
  const std::size_t pixels = std::size_t{width} * height;
  grey.assign(pixels, 0);
  alpha.assign(pixels, 0);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  // Strips span the whole width and take RowsPerStrip rows; tiles take both their width and their
  // height from tags.
  std::uint32_t pieceWidth = width, pieceHeight = 0;
  if (tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &pieceWidth) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceHeight)) {
      return false;
    }
  } else if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceHeight)) {
    return false;
  }
  // The height is clamped to at least one row and at most the page height, so the divisions below
  // are never by zero.
  pieceHeight = std::min(std::max(pieceHeight, 1u), height);
  if (pieceWidth == 0) return false;
  const std::uint32_t perPixel = planar ? 1 : 2;
  const tmsize_t pieceBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  // A full piece must fit in libtiff's piece size, so Place never reads past the buffer. For
  // example, 8-bit interleaved strips 100 pixels wide and 16 rows high need 3200 bytes.
  const std::uint64_t needed = std::uint64_t{pieceWidth} * pieceHeight * perPixel * sizeof(Sample);
  if (pieceBytes <= 0 || static_cast<std::uint64_t>(pieceBytes) < needed) return false;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pieceBytes));
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  const std::uint32_t across = tiled ? (width + pieceWidth - 1) / pieceWidth : 1;
  const std::uint32_t down = (height + pieceHeight - 1) / pieceHeight;
  const std::uint32_t perPlane = across * down;
  // Separate planes store all the grey pieces first and then all the alpha pieces, so twice as
  // many pieces are needed.
  if (pieces < perPlane * (planar ? 2 : 1)) return false;
  for (std::uint32_t index = 0; index < perPlane * (planar ? 2 : 1); ++index) {
    const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, index, buffer.data(), pieceBytes)
                               : TIFFReadEncodedStrip(tiff, index, buffer.data(), pieceBytes);
    if (got < 0) return false;
    Piece piece;
    // Example: a 100-by-100 page in 64-by-64 tiles gives across 2, down 2 and perPlane 4. Planar
    // index 5 is then alpha, with within 1, at left 64 and top 0.
    const std::uint32_t within = index % perPlane;
    piece.plane = planar ? static_cast<int>(index / perPlane) : -1;
    piece.left = (within % across) * pieceWidth;
    piece.top = (within / across) * pieceHeight;
    piece.width = pieceWidth;
    // A short last strip holds only the rows it decoded.
    const std::uint64_t rowBytes = std::uint64_t{pieceWidth} * perPixel * sizeof(Sample);
    piece.height = std::min<std::uint32_t>(pieceHeight, static_cast<std::uint32_t>(static_cast<std::uint64_t>(got) / rowBytes));
    // Each piece is placed as soon as it is decoded, because the same buffer is reused for the
    // next piece.
    Place(buffer, piece, pieceWidth * perPixel, grey, alpha, width, height);
  }
  return true;
}

// Builds a FreeImage picture of the page's size, copying the grey level into all three colour
// channels. 8-bit samples go into a 32-bit bitmap at the FI_RGBA_* byte positions; 16-bit samples
// go into RGBA16 in red, green, blue, alpha order. Returns null when allocation fails.
template <typename Sample>
FIBITMAP* ToPicture(const std::vector<Sample>& grey, const std::vector<Sample>& alpha, std::uint32_t width,
                    std::uint32_t height, bool whiteIsZero, bool associated) {
  constexpr bool wide = sizeof(Sample) == 2;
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
      // Example with 8 bits: grey 30 becomes 225 when unassociated, or 98 under alpha 128. The min
      // keeps a grey above its white from wrapping below zero.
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
  // Marks the 32-bit picture as using its alpha channel.
  if (!wide) FreeImage_SetTransparent(out, TRUE);
  return out;
}

}  // namespace

// Requires a photometric of either grey kind, exactly two samples of 8 or 16 bits each, and a
// sample format of zero or unsigned integer.
bool StoresGreyWithAlpha(const TiffPageStorage& page) {
  return (page.photometric == kPhotometricBlackIsZero || page.photometric == kPhotometricWhiteIsZero) &&
         page.samplesPerPixel == 2 && (page.bitsPerSample == 8 || page.bitsPerSample == 16) &&
         (page.sampleFormat == 0 || page.sampleFormat == SAMPLEFORMAT_UINT);
}

FIBITMAP* DecodeTiffGreyWithAlpha(const TiffBytesAt& read, std::uint64_t size) {
  // source lives in this frame. The unique_ptr, declared after it, closes the TIFF handle on every
  // return before source goes away.
  Source source{&read, size, 0};
  // Mode "rm" opens the file for reading with memory mapping turned off.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("picture", "rm", &source, ReadProc, WriteProc, SeekProc,
                                                        CloseProc, SizeProc, MapProc, UnmapProc));
  if (!tiff) return nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, planarConfig = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
    return nullptr;
  }
  // When the tag is absent, planarConfig keeps its contiguous starting value.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planarConfig);
  if (samples != 2 || (bits != 8 && bits != 16) || width == 0 || height == 0 ||
      (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)) {
    return nullptr;
  }
  const bool planar = planarConfig == PLANARCONFIG_SEPARATE;
  const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  // Alpha counts as associated only when the first extra sample says so. Otherwise grey is
  // inverted against full white rather than against alpha.
  const bool associated = TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                          extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  // Vectors sized to the page can throw bad_alloc. That is turned into null, and the TIFF handle
  // is still closed.
  try {
    if (bits == 8) {
      std::vector<std::uint8_t> grey, alpha;
      if (!ReadSamples(tiff.get(), width, height, planar, grey, alpha)) return nullptr;
      return ToPicture(grey, alpha, width, height, whiteIsZero, associated);
    }
    std::vector<std::uint16_t> grey, alpha;
    if (!ReadSamples(tiff.get(), width, height, planar, grey, alpha)) return nullptr;
    return ToPicture(grey, alpha, width, height, whiteIsZero, associated);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace LM
