#include "platform/peek/tiff_reduced_read.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/peek/read_pace.h"
#include "platform/peek/reduced_canvas.h"
#include "platform/picture_file/tiff_client.h"

namespace LM {

namespace {

// The strip or tile libtiff decodes at once, and the 32-bit pixels it hands
// over for it, together.
constexpr std::uint64_t kMostBandBytes = std::uint64_t{48} << 20;
constexpr std::uint64_t kMostPreviewSumBytes = std::uint64_t{96} << 20;
constexpr tmsize_t kMostLibraryBytes = tmsize_t{64} << 20;
// Pieces decoded before their pace is trusted.
constexpr std::uint64_t kBigPiecesBeforeJudging = 32;
// Source rows that make one preview row: the one at its top.
constexpr std::uint32_t kRowsAPreviewRow = 1;

// A page libtiff could not read whole is damaged: its errors are counted,
// never written (standard error holds the refusal alone).
std::unique_ptr<TiffClient> OpenBigTiff(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return nullptr;
  auto tiff = std::make_unique<TiffClient>(fd, static_cast<std::uint64_t>(info.st_size), TiffComplaints::kCounted,
                                           kMostLibraryBytes);
  if (!*tiff) return nullptr;
  return tiff;
}

struct BigPage {
  std::uint32_t width = 0, height = 0;
  int bits = 8;
  bool tiled = false;
  std::uint32_t pieceWidth = 0, pieceHeight = 0;
};

// The first page when this reader takes it.
std::optional<BigPage> ReadBigPage(TIFF* tiff) {
  BigPage page;
  std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits)) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  const auto most = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (page.width == 0 || page.height == 0 || page.width > most || page.height > most) return std::nullopt;
  // Half floats would be read as whole numbers.
  if (format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT) return std::nullopt;
  char message[1024];
  if (!TIFFRGBAImageOK(tiff, message)) return std::nullopt;
  page.bits = bits;
  page.tiled = TIFFIsTiled(tiff) != 0;
  if (page.tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &page.pieceWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &page.pieceHeight)) {
      return std::nullopt;
    }
  } else {
    page.pieceWidth = page.width;
    if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &page.pieceHeight)) return std::nullopt;
  }
  if (page.pieceWidth == 0 || page.pieceHeight == 0) return std::nullopt;
  page.pieceHeight = std::min(page.pieceHeight, page.height);
  return page;
}

// Whether any row from `top`, `rows` of them, is one the preview samples.
bool BigBandSampled(std::uint32_t top, std::uint32_t rows, int rowStep) {
  const auto step = static_cast<std::uint32_t>(rowStep);
  return (top + rows - 1) / step >= (top + step - 1) / step;
}

// libtiff's pixels (R G B A bytes, colour premultiplied) as the canvas
// takes them: the colour plain, to be weighed by its alpha.
void UnpremultiplyRow(std::uint8_t* rgba, std::uint32_t count) {
  for (std::uint32_t x = 0; x < count; ++x, rgba += 4) {
    const unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      rgba[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgba[c] * 255u + a / 2) / a));
    }
  }
}

}  // namespace

QSize TiffReducedSize(int fd, std::uint64_t wholeBytesAbove) {
  const std::unique_ptr<TiffClient> tiff = OpenBigTiff(fd);
  if (!tiff) return {};
  const std::optional<BigPage> page = ReadBigPage(tiff->get());
  if (!page) return {};
  // Qt's reader holds a page of more than 8 bits a sample at 16 bits a
  // channel.
  const std::uint64_t bytesAPixel = page->bits > 8 ? 8 : 4;
  if (std::uint64_t{page->width} * page->height * bytesAPixel <= wholeBytesAbove) return {};
  return QSize(static_cast<int>(page->width), static_cast<int>(page->height));
}

ReducedReadOutcome ReadTiffReduced(int fd, QSize preview, QImage* picture, std::optional<long> millisecondsLeft) {
  try {
    const std::unique_ptr<TiffClient> tiff = OpenBigTiff(fd);
    if (!tiff) return ReducedReadOutcome::kNotThisFormat;
    const std::optional<BigPage> page = ReadBigPage(tiff->get());
    if (!page) return ReducedReadOutcome::kNotThisFormat;
    const QSize stored(static_cast<int>(page->width), static_cast<int>(page->height));
    if (!preview.isValid() || preview.width() > stored.width() || preview.height() > stored.height()) {
      return ReducedReadOutcome::kNotThisFormat;
    }
    // What libtiff decodes of one piece, and the piece's pixels.
    const tmsize_t pieceBytes = page->tiled ? TIFFTileSize(tiff->get()) : TIFFStripSize(tiff->get());
    const std::uint64_t rasterBytes = std::uint64_t{page->pieceWidth} * page->pieceHeight * 4;
    if (pieceBytes <= 0) return ReducedReadOutcome::kDamaged;
    if (static_cast<std::uint64_t>(pieceBytes) + rasterBytes > kMostBandBytes ||
        ReducedCanvas::BytesFor(preview) > kMostPreviewSumBytes) {
      return ReducedReadOutcome::kNoMemory;
    }
    ReducedCanvas canvas(stored, preview);
    // One row of each preview row's band stands for it (all its columns
    // weighed), and the strips between are not decoded: a page of any
    // height is previewed in the time of as many rows as the preview has.
    const std::uint32_t bandRows = (page->height - 1) / static_cast<std::uint32_t>(preview.height()) + 1;
    const int rowStep = canvas.RowStep() > 1 ? canvas.RowStep()
                                             : static_cast<int>(std::max<std::uint32_t>(1, bandRows / kRowsAPreviewRow));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(rasterBytes / 4));
    std::vector<std::uint8_t> row(std::size_t{page->pieceWidth} * 4);
    const std::uint32_t across = page->tiled ? (page->width - 1) / page->pieceWidth + 1 : 1;
    const std::uint32_t down = (page->height - 1) / page->pieceHeight + 1;
    std::uint64_t sampledBands = 0;
    for (std::uint32_t band = 0; band < down; ++band) {
      const std::uint32_t top = band * page->pieceHeight;
      if (BigBandSampled(top, std::min(page->pieceHeight, page->height - top), rowStep)) ++sampledBands;
    }
    ReadPace pace(millisecondsLeft, sampledBands * across, kBigPiecesBeforeJudging, 1);
    for (std::uint32_t band = 0; band < down; ++band) {
      const std::uint32_t top = band * page->pieceHeight;
      const std::uint32_t rows = std::min(page->pieceHeight, page->height - top);
      if (!BigBandSampled(top, rows, rowStep)) continue;
      for (std::uint32_t column = 0; column < across; ++column) {
        const std::uint32_t left = column * page->pieceWidth;
        // The piece's rows come bottom first, each a piece's width long.
        const int read = page->tiled ? TIFFReadRGBATile(tiff->get(), left, top, raster.data())
                                     : TIFFReadRGBAStrip(tiff->get(), top, raster.data());
        if (!read || tiff->errors() > 0) return ReducedReadOutcome::kDamaged;
        const std::uint32_t width = std::min(page->pieceWidth, page->width - left);
        const std::uint32_t pieceRows = page->tiled ? page->pieceHeight : rows;
        for (std::uint32_t r = 0; r < rows; ++r) {
          const std::uint32_t y = top + r;
          if (rowStep > 1 && y % static_cast<std::uint32_t>(rowStep) != 0) continue;
          const std::uint32_t* pixels = raster.data() + std::size_t{pieceRows - 1 - r} * page->pieceWidth;
          // libtiff packs R, G, B and A from the lowest byte up.
          for (std::uint32_t x = 0; x < width; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(TIFFGetR(pixels[x]));
            row[4 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(pixels[x]));
            row[4 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(pixels[x]));
            row[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(pixels[x]));
          }
          UnpremultiplyRow(row.data(), width);
          canvas.AddRow(static_cast<int>(y), row.data(), static_cast<int>(left), 1, static_cast<int>(width));
        }
        if (!pace.Step()) return ReducedReadOutcome::kNoTime;
      }
    }
    *picture = canvas.ToImage();
    return picture->isNull() ? ReducedReadOutcome::kNoMemory : ReducedReadOutcome::kRead;
  } catch (const std::bad_alloc&) {
    return ReducedReadOutcome::kNoMemory;
  }
}

}  // namespace LM
