#include "platform/peek/tiff_two_sample_read.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <QTransform>

#include "platform/peek/read_pace.h"
#include "platform/peek/reduced_canvas.h"
#include "platform/picture_file/tiff_client.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

namespace {

// Memory the decoded pieces may take: one row, one tile, or a strip of
// each of a page's two planes.
constexpr std::uint64_t kMostPieceBytes = std::uint64_t{48} << 20;
// Memory the preview's sums may take.
constexpr std::uint64_t kMostCanvasBytes = std::uint64_t{96} << 20;
// Any one allocation of libtiff's own (a directory's arrays, a codec's
// state): a hostile count must not take the bounded address space.
constexpr std::int64_t kMostLibraryAllocation = std::int64_t{64} << 20;
// Pieces decoded before their pace is trusted.
constexpr std::uint64_t kPiecesBeforeJudging = 4;
// Rows of a page in strips read before their pace is trusted, and between
// two looks at the clock after.
constexpr std::uint64_t kRowsBeforeJudging = 256;
constexpr std::uint64_t kRowsBetweenLooks = 64;

// The file's size as it is now; 0 (no TIFF) when it cannot be told.
std::uint64_t FileSizeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// What the first page stores, when it is one this reader takes.
struct TwoSamplePage {
  std::uint32_t width = 0, height = 0;
  int bits = 0;
  bool palette = false;
  bool whiteIsZero = false;
  bool planar = false;
  bool associated = false;
  int orientation = 1;
};

std::optional<TwoSamplePage> ReadTwoSamplePage(TIFF* tiff) {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, format = SAMPLEFORMAT_UINT,
                planarConfig = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples)) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planarConfig);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (samples != 2 || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT) return std::nullopt;
  if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
      photometric != PHOTOMETRIC_PALETTE) {
    return std::nullopt;
  }
  const auto most = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width == 0 || height == 0 || width > most || height > most) return std::nullopt;
  TwoSamplePage page;
  page.width = width;
  page.height = height;
  page.bits = bits;
  page.palette = photometric == PHOTOMETRIC_PALETTE;
  page.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  page.planar = planarConfig == PLANARCONFIG_SEPARATE;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  page.associated = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra &&
                    extra[0] == EXTRASAMPLE_ASSOCALPHA;
  page.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  return page;
}

using Colour = std::array<std::uint8_t, 3>;

std::uint8_t Narrow16(std::uint32_t value) { return static_cast<std::uint8_t>((value * 255 + 32767) / 65535); }

// The page's colour map at 8 bits. Its entries are 16-bit; a map whose
// every entry is below 256 was written at 8 bits, and is taken as such.
bool ReadColours(TIFF* tiff, int bits, std::vector<Colour>* colours) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return false;
  const std::size_t entries = std::size_t{1} << bits;
  bool eightBit = true;
  for (std::size_t i = 0; i < entries && eightBit; ++i) eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  colours->resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::uint16_t value = (c == 0 ? red : c == 1 ? green : blue)[i];
      (*colours)[i][static_cast<std::size_t>(c)] = eightBit ? static_cast<std::uint8_t>(value) : Narrow16(value);
    }
  }
  return true;
}

// One row of a piece as 8-bit R G B A, its colour as stored (premultiplied
// where the page's alpha is associated). `level`/`alpha`: the first of
// each sample, `step` samples apart.
template <typename Sample>
void RowToRgba(const TwoSamplePage& page, const std::vector<Colour>& colours, const Sample* level,
               const Sample* alpha, std::size_t step, std::uint32_t count, std::uint8_t* rgba) {
  constexpr bool wide = sizeof(Sample) == 2;
  constexpr std::uint32_t full = wide ? 0xFFFF : 0xFF;
  for (std::uint32_t x = 0; x < count; ++x, level += step, alpha += step, rgba += 4) {
    const std::uint32_t a = *alpha;
    const std::uint8_t a8 = wide ? Narrow16(a) : static_cast<std::uint8_t>(a);
    if (page.palette) {
      const Colour& colour = colours[*level];
      rgba[0] = colour[0], rgba[1] = colour[1], rgba[2] = colour[2];
    } else {
      // White as nought: the level counts down from white, which a
      // premultiplied sample holds as its alpha.
      const std::uint32_t white = page.associated ? a : full;
      const std::uint32_t value = page.whiteIsZero ? white - std::min<std::uint32_t>(*level, white) : *level;
      rgba[0] = rgba[1] = rgba[2] = wide ? Narrow16(value) : static_cast<std::uint8_t>(value);
    }
    rgba[3] = a8;
  }
}

// How the page is cut: strips (one piece across) or tiles.
struct PieceLayout {
  bool tiled = false;
  std::uint32_t pieceWidth = 0, pieceHeight = 0;
  std::uint32_t across = 0, down = 0;
  std::size_t rowBytes = 0;  // of one piece's row, of one plane where planar
  tmsize_t pieceBytes = 0;
};

std::optional<PieceLayout> ReadPieceLayout(TIFF* tiff, const TwoSamplePage& page) {
  PieceLayout layout;
  layout.tiled = TIFFIsTiled(tiff) != 0;
  layout.pieceWidth = page.width;
  if (layout.tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.pieceWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.pieceHeight)) {
      return std::nullopt;
    }
  } else if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.pieceHeight)) {
    return std::nullopt;
  }
  if (layout.pieceWidth == 0 || layout.pieceHeight == 0) return std::nullopt;
  layout.pieceHeight = std::min(layout.pieceHeight, page.height);
  layout.across = layout.tiled ? (page.width - 1) / layout.pieceWidth + 1 : 1;
  layout.down = (page.height - 1) / layout.pieceHeight + 1;
  layout.rowBytes = std::size_t{layout.pieceWidth} * (page.planar ? 1 : 2) * static_cast<std::size_t>(page.bits / 8);
  layout.pieceBytes = layout.tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  if (layout.pieceBytes <= 0 ||
      static_cast<std::uint64_t>(layout.pieceBytes) < std::uint64_t{layout.rowBytes} * layout.pieceHeight) {
    return std::nullopt;
  }
  const std::uint64_t pieces = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  if (pieces < std::uint64_t{layout.across} * layout.down * (page.planar ? 2 : 1)) return std::nullopt;
  return layout;
}

// Whether any row from `top`, `rows` of them, is one the preview samples.
bool BandSampled(std::uint32_t top, std::uint32_t rows, int rowStep) {
  const auto step = static_cast<std::uint32_t>(rowStep);
  return (top + rows - 1) / step >= (top + step - 1) / step;
}

// Where the rows go: the page itself when the preview is its full size,
// else the preview's sums.
class RowSink {
 public:
  RowSink(const TwoSamplePage& page, QSize preview) : associated_(page.associated) {
    const QSize stored(static_cast<int>(page.width), static_cast<int>(page.height));
    if (preview == stored) {
      whole_ = QImage(stored, associated_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
      // Never written rows (a strip cut short) stay clear.
      whole_.fill(Qt::transparent);
    } else {
      canvas_.emplace(stored, preview);
    }
  }

  bool Ready() const { return canvas_.has_value() || !whole_.isNull(); }
  int RowStep() const { return canvas_ ? canvas_->RowStep() : 1; }

  void Add(std::uint32_t y, std::uint32_t left, std::uint8_t* rgba, std::uint32_t count) {
    if (!canvas_) {
      auto* line = reinterpret_cast<QRgb*>(whole_.scanLine(static_cast<int>(y))) + left;
      for (std::uint32_t x = 0; x < count; ++x, rgba += 4) {
        const int a = rgba[3];
        line[x] = associated_ ? qRgba(std::min<int>(rgba[0], a), std::min<int>(rgba[1], a),
                                      std::min<int>(rgba[2], a), a)
                              : qRgba(rgba[0], rgba[1], rgba[2], a);
      }
      return;
    }
    if (associated_) {
      // The sums weigh plain colours by their alpha.
      std::uint8_t* pixel = rgba;
      for (std::uint32_t x = 0; x < count; ++x, pixel += 4) {
        const unsigned a = pixel[3];
        for (int c = 0; c < 3; ++c) {
          pixel[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (pixel[c] * 255u + a / 2) / a));
        }
      }
    }
    canvas_->AddRow(static_cast<int>(y), rgba, static_cast<int>(left), 1, static_cast<int>(count));
  }

  QImage Take() { return canvas_ ? canvas_->ToImage() : std::move(whole_); }

 private:
  bool associated_;
  QImage whole_;
  std::optional<ReducedCanvas> canvas_;
};

// Every piece whose rows the sink samples, decoded in turn; false with
// `*late` set when the pace shows the rest cannot be read in time.
template <typename Sample>
bool ReadPieces(TIFF* tiff, const TwoSamplePage& page, const PieceLayout& layout,
                const std::vector<Colour>& colours, RowSink* sink, ReadPace* pace, bool* late) {
  const std::size_t pieceBytes = static_cast<std::size_t>(layout.pieceBytes);
  std::vector<std::uint8_t> levels(pieceBytes), alphas(page.planar ? pieceBytes : 0);
  std::vector<std::uint8_t> rgba(std::size_t{layout.pieceWidth} * 4);
  const std::uint32_t perPlane = layout.across * layout.down;
  const int rowStep = sink->RowStep();
  const auto decode = [&](std::uint32_t index, std::vector<std::uint8_t>& into) {
    return layout.tiled ? TIFFReadEncodedTile(tiff, index, into.data(), layout.pieceBytes)
                        : TIFFReadEncodedStrip(tiff, index, into.data(), layout.pieceBytes);
  };
  for (std::uint32_t band = 0; band < layout.down; ++band) {
    const std::uint32_t top = band * layout.pieceHeight;
    const std::uint32_t bandRows = std::min(layout.pieceHeight, page.height - top);
    if (!BandSampled(top, bandRows, rowStep)) continue;
    for (std::uint32_t column = 0; column < layout.across; ++column) {
      const std::uint32_t index = band * layout.across + column;
      tmsize_t got = decode(index, levels);
      if (got >= 0 && page.planar) got = std::min(got, decode(index + perPlane, alphas));
      if (got < 0) return false;
      const std::uint32_t left = column * layout.pieceWidth;
      const std::uint32_t width = std::min(layout.pieceWidth, page.width - left);
      // A strip cut short holds only the rows it decoded.
      const auto rows = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(bandRows, static_cast<std::uint64_t>(got) / layout.rowBytes));
      for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t y = top + row;
        if (rowStep > 1 && y % static_cast<std::uint32_t>(rowStep) != 0) continue;
        const std::size_t at = std::size_t{row} * layout.rowBytes;
        const auto* first = reinterpret_cast<const Sample*>(levels.data() + at);
        if (page.planar) {
          RowToRgba(page, colours, first, reinterpret_cast<const Sample*>(alphas.data() + at), 1, width,
                    rgba.data());
        } else {
          RowToRgba(page, colours, first, first + 1, 2, width, rgba.data());
        }
        sink->Add(y, left, rgba.data(), width);
      }
      if (!pace->Step()) {
        *late = true;
        return false;
      }
    }
  }
  return true;
}

// A page in strips of interleaved samples, a row at a time: libtiff
// decodes a strip only as far as the row asked for (reading its bytes as
// it goes), so a strip of any size takes the memory of one row, and a strip
// none of whose rows the sink samples is passed over.
template <typename Sample>
bool ReadRows(TIFF* tiff, const TwoSamplePage& page, const std::vector<Colour>& colours, RowSink* sink,
              ReadPace* pace, bool* late) {
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes <= 0 || static_cast<std::uint64_t>(rowBytes) < std::uint64_t{page.width} * 2 * sizeof(Sample)) {
    return false;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{page.width} * 4);
  const auto step = static_cast<std::uint32_t>(sink->RowStep());
  for (std::uint32_t y = 0; y < page.height; y += step) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) return false;
    const auto* first = reinterpret_cast<const Sample*>(row.data());
    RowToRgba(page, colours, first, first + 1, 2, page.width, rgba.data());
    sink->Add(y, 0, rgba.data(), page.width);
    if (!pace->Step()) {
      *late = true;
      return false;
    }
  }
  return true;
}

// The picture turned as an Orientation tag of 2 to 8 says.
QImage Upright(const QImage& stored, int orientation) {
  const auto quarter = [&stored] { return stored.transformed(QTransform().rotate(90)); };
  switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return quarter().mirrored(true, false);
    case 6: return quarter();
    case 7: return quarter().mirrored(false, true);
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
  }
}

}  // namespace

QSize TiffTwoSampleSize(int fd) {
  // libtiff's complaints are not the preview's: standard error holds the
  // refusal alone.
  const TiffClient tiff(fd, FileSizeOf(fd), TiffComplaints::kQuiet, kMostLibraryAllocation);
  if (!tiff) return {};
  const std::optional<TwoSamplePage> page = ReadTwoSamplePage(tiff.get());
  if (!page) return {};
  return QSize(static_cast<int>(page->width), static_cast<int>(page->height));
}

ReducedReadOutcome ReadTiffTwoSample(int fd, QSize preview, QImage* picture, std::optional<long> millisecondsLeft) {
  try {
    const TiffClient tiff(fd, FileSizeOf(fd), TiffComplaints::kQuiet, kMostLibraryAllocation);
    if (!tiff) return ReducedReadOutcome::kNotThisFormat;
    const std::optional<TwoSamplePage> page = ReadTwoSamplePage(tiff.get());
    if (!page) return ReducedReadOutcome::kNotThisFormat;
    if (!preview.isValid() || static_cast<std::uint32_t>(preview.width()) > page->width ||
        static_cast<std::uint32_t>(preview.height()) > page->height) {
      return ReducedReadOutcome::kNotThisFormat;
    }
    std::vector<Colour> colours;
    if (page->palette && !ReadColours(tiff.get(), page->bits, &colours)) return ReducedReadOutcome::kDamaged;
    const std::optional<PieceLayout> layout = ReadPieceLayout(tiff.get(), *page);
    if (!layout) return ReducedReadOutcome::kDamaged;
    if (ReducedCanvas::BytesFor(preview) > kMostCanvasBytes) return ReducedReadOutcome::kNoMemory;
    RowSink sink(*page, preview);
    if (!sink.Ready()) return ReducedReadOutcome::kNoMemory;
    bool late = false;
    bool read = false;
    if (!layout->tiled && !page->planar) {
      if (TIFFScanlineSize(tiff.get()) > static_cast<tmsize_t>(kMostPieceBytes)) return ReducedReadOutcome::kNoMemory;
      const std::uint64_t sampledRows = (page->height - 1) / static_cast<std::uint32_t>(sink.RowStep()) + 1;
      ReadPace pace(millisecondsLeft, sampledRows, kRowsBeforeJudging, kRowsBetweenLooks);
      read = page->bits == 8 ? ReadRows<std::uint8_t>(tiff.get(), *page, colours, &sink, &pace, &late)
                             : ReadRows<std::uint16_t>(tiff.get(), *page, colours, &sink, &pace, &late);
    } else {
      if (static_cast<std::uint64_t>(layout->pieceBytes) * (page->planar ? 2 : 1) > kMostPieceBytes) {
        return ReducedReadOutcome::kNoMemory;
      }
      std::uint64_t sampledBands = 0;
      for (std::uint32_t band = 0; band < layout->down; ++band) {
        const std::uint32_t top = band * layout->pieceHeight;
        if (BandSampled(top, std::min(layout->pieceHeight, page->height - top), sink.RowStep())) ++sampledBands;
      }
      ReadPace pace(millisecondsLeft, sampledBands * layout->across, kPiecesBeforeJudging, 1);
      read = page->bits == 8
                 ? ReadPieces<std::uint8_t>(tiff.get(), *page, *layout, colours, &sink, &pace, &late)
                 : ReadPieces<std::uint16_t>(tiff.get(), *page, *layout, colours, &sink, &pace, &late);
    }
    if (!read) return late ? ReducedReadOutcome::kNoTime : ReducedReadOutcome::kDamaged;
    *picture = Upright(sink.Take(), page->orientation);
    return picture->isNull() ? ReducedReadOutcome::kNoMemory : ReducedReadOutcome::kRead;
  } catch (const std::bad_alloc&) {
    return ReducedReadOutcome::kNoMemory;
  }
}

}  // namespace LM
