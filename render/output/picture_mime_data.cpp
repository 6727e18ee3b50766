#include "render/output/picture_mime_data.h"

#include <FreeImagePlus.h>

#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common/cmyk_picture.h"
#include "platform/picture_header/byte_order.h"
#include "platform/picture_file/png_format.h"
#include "render/output/job_threads.h"
#include "render/output/shown_picture.h"

namespace LM {

namespace {

const QString kPng = QStringLiteral("image/png");
const QString kQtImage = QStringLiteral("application/x-qt-image");


// Writes a chunk's length and type at `at`; its data follows them, its CRC
// is put by CloseChunk.
void OpenChunk(char* at, std::uint32_t length, const char* type) {
  PutBe32(at, length);
  std::memcpy(at + 4, type, 4);
}

void CloseChunk(char* at, std::uint32_t length) {
  const auto* typeAndData = reinterpret_cast<const Bytef*>(at + 4);
  PutBe32(at + 8 + length, static_cast<std::uint32_t>(crc32(0, typeAndData, length + 4)));
}

// Whether a 32-bit picture has a pixel that is not fully opaque: an
// opaque one is written as RGB, as its RGB32 form was.
bool HasTranslucentPixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) != 255) return true;
    }
  }
  return false;
}

// Rows put in the PNG at once: the rows of a quarter turn are read across
// the picture's columns, which a band reads in tiles the cache holds.
constexpr std::size_t kBandRows = 64;

// The PNG other programs paste, stored rather than compressed and with
// no row filters: a large picture is written in a fraction of a second
// where a compressed one takes seconds, and a paste asked for soon after
// the copy waits for that fraction at most. Its size is the pixels'.
// `fillBand(first, count, band)` writes rows first..first+count-1, top row
// first, each its filter byte then R G B (A) bytes: only a band of rows is
// held beside the PNG.
template <class FillBand>
QByteArray WritePng(std::size_t width, std::size_t height, bool alpha, FillBand fillBand) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return {};
  const std::size_t rowBytes = 1 + width * (alpha ? 4u : 3u);
  // zlib takes at most 4 GiB at once.
  constexpr std::size_t kMostIn = 0xFFFFFFFFu;
  if (rowBytes > kMostIn) return {};
  const std::size_t bandRows = std::min({kBandRows, height, kMostIn / rowBytes});
  z_stream z{};
  if (deflateInit(&z, Z_NO_COMPRESSION) != Z_OK) return {};
  const uLong bound = deflateBound(&z, static_cast<uLong>(rowBytes * height));
  constexpr std::size_t kHeader = 8 + 12 + 13;  // signature, IHDR
  QByteArray png;
  std::vector<Bytef> band;
  try {
    png.resize(static_cast<qsizetype>(kHeader + 12 + bound + 12));
    band.resize(rowBytes * bandRows);
  } catch (...) {
    deflateEnd(&z);
    return {};
  }
  char* out = png.data();
  std::memcpy(out, kPngSignature.data(), kPngSignature.size());
  OpenChunk(out + 8, 13, "IHDR");
  PutBe32(out + 16, static_cast<std::uint32_t>(width));
  PutBe32(out + 20, static_cast<std::uint32_t>(height));
  out[24] = 8;                 // bits a sample
  out[25] = alpha ? 6 : 2;     // RGBA or RGB
  out[26] = out[27] = out[28] = 0;  // deflate, the one filter method, no interlace
  CloseChunk(out + 8, 13);
  char* idat = out + kHeader;
  z.next_out = reinterpret_cast<Bytef*>(idat + 8);
  z.avail_out = static_cast<uInt>(std::min<uLong>(bound, 0xFFFFFFFFu));
  bool ok = true;
  for (std::size_t first = 0; first < height && ok; first += bandRows) {
    const std::size_t count = std::min(bandRows, height - first);
    fillBand(first, count, band.data());
    z.next_in = band.data();
    z.avail_in = static_cast<uInt>(rowBytes * count);
    const int flush = first + count == height ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      result = deflate(&z, flush);
    } while (result == Z_OK && z.avail_out > 0 && (z.avail_in > 0 || flush == Z_FINISH));
    ok = z.avail_in == 0 && (flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK);
  }
  const uLong written = z.total_out;
  deflateEnd(&z);
  if (!ok || written > 0x7FFFFFFFu) return {};
  const auto length = static_cast<std::uint32_t>(written);
  OpenChunk(idat, length, "IDAT");
  CloseChunk(idat, length);
  char* end = idat + 12 + length;
  OpenChunk(end, 0, "IEND");
  CloseChunk(end, 0);
  png.resize(static_cast<qsizetype>(end + 12 - out));
  return png;
}

// The PNG of a picture in its display form (what FreeImage's rows are not
// read as they lie for).
QByteArray EncodePng(const QImage& shown) {
  if (shown.isNull()) return {};
  // The shown picture's premultiplied form is read as it is, each pixel
  // unpremultiplied as it is written: a converted copy would hold the
  // picture once more while it encodes.
  const bool premultiplied = shown.format() == QImage::Format_ARGB32_Premultiplied;
  const QImage image = (shown.format() == QImage::Format_RGB32 ||
                        shown.format() == QImage::Format_ARGB32 || premultiplied)
                           ? shown
                           : shown.convertToFormat(shown.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                           : QImage::Format_RGB32);
  if (image.isNull()) return {};
  const bool alpha = image.format() == QImage::Format_ARGB32 ||
                     (premultiplied && HasTranslucentPixel(image));
  const auto width = static_cast<std::size_t>(image.width());
  const std::size_t rowBytes = 1 + width * (alpha ? 4u : 3u);
  return WritePng(width, static_cast<std::size_t>(image.height()), alpha,
                  [&](std::size_t first, std::size_t count, Bytef* band) {
                    for (std::size_t y = first; y < first + count; ++y) {
                      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
                      Bytef* at = band + (y - first) * rowBytes;
                      *at++ = 0;  // filter: none
                      for (std::size_t x = 0; x < width; ++x) {
                        const QRgb pixel = premultiplied ? qUnpremultiply(line[x]) : line[x];
                        *at++ = static_cast<Bytef>(qRed(pixel));
                        *at++ = static_cast<Bytef>(qGreen(pixel));
                        *at++ = static_cast<Bytef>(qBlue(pixel));
                        if (alpha) *at++ = static_cast<Bytef>(qAlpha(pixel));
                      }
                    }
                  });
}

// Whether a picture's rows are written to the PNG as they lie, with no
// display copy of the whole picture beside it: 24 bits, 32 bits that are
// not ink, and 16 bits a sample (each sample's high byte, as their display
// form keeps).
bool WrittenFromItsRows(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture) || FreeImage_GetWidth(picture) == 0 ||
      FreeImage_GetHeight(picture) == 0)
    return false;
  switch (FreeImage_GetImageType(picture)) {
    case FIT_BITMAP: {
      const unsigned bpp = FreeImage_GetBPP(picture);
      return bpp == 24 || (bpp == 32 && !IsCmykPicture(picture));
    }
    case FIT_RGB16:
    case FIT_RGBA16:
      return true;
    default:
      return false;
  }
}

// Whether every fourth byte of a 32-bit picture is 255.
bool AllAlphaBytesOpaque(FIBITMAP* picture) {
  const unsigned width = FreeImage_GetWidth(picture);
  const unsigned height = FreeImage_GetHeight(picture);
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(picture, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      if (row[x * 4 + FI_RGBA_ALPHA] != 0xFF) return false;
    }
  }
  return true;
}

// One pixel of each kind of row as PNG bytes: R G B, then A when `alpha`.
struct BytePixel {
  static Bytef* Put(const BYTE* source, Bytef* at, bool alpha) {
    *at++ = source[FI_RGBA_RED];
    *at++ = source[FI_RGBA_GREEN];
    *at++ = source[FI_RGBA_BLUE];
    if (alpha) *at++ = source[FI_RGBA_ALPHA];
    return at;
  }
};
struct WidePixel {
  static Bytef* Put(const BYTE* source, Bytef* at, bool alpha) {
    WORD samples[4] = {0, 0, 0, 0};
    std::memcpy(samples, source, (alpha ? 4u : 3u) * sizeof(WORD));
    for (int i = 0; i < (alpha ? 4 : 3); ++i) *at++ = static_cast<Bytef>(samples[i] >> 8);
    return at;
  }
};

// The PNG of a picture WrittenFromItsRows, turned `turns` quarters
// clockwise on the way: the pixels the display form of the turned copy
// gives (straight alpha where the picture keeps its alpha), with neither
// that copy nor the display form made.
template <class Pixel>
QByteArray EncodeRows(FIBITMAP* picture, int turns, bool alpha) {
  const auto pixel = static_cast<std::ptrdiff_t>(FreeImage_GetBPP(picture) / 8);
  const std::size_t width = FreeImage_GetWidth(picture);
  const std::size_t height = FreeImage_GetHeight(picture);
  const bool swap = turns % 2 != 0;
  const std::size_t outWidth = swap ? height : width;
  const std::size_t outHeight = swap ? width : height;
  const std::size_t rowBytes = 1 + outWidth * (alpha ? 4u : 3u);
  // The source pixel (sx, sy), counted from the top, lies at
  // bits + (height - 1 - sy) * pitch + sx * pixel; an output row moves by
  // `alongRow` a pixel and by `downRows` a row.
  const BYTE* bits = FreeImage_GetBits(picture);
  const auto pitch = static_cast<std::ptrdiff_t>(FreeImage_GetPitch(picture));
  const std::ptrdiff_t lastRow = static_cast<std::ptrdiff_t>(height - 1) * pitch;
  const std::ptrdiff_t lastColumn = static_cast<std::ptrdiff_t>(width - 1) * pixel;
  std::ptrdiff_t origin = lastRow, alongRow = pixel, downRows = -pitch;
  switch (turns) {
    case 1: origin = 0, alongRow = pitch, downRows = pixel; break;
    case 2: origin = lastColumn, alongRow = -pixel, downRows = pitch; break;
    case 3: origin = lastRow + lastColumn, alongRow = -pitch, downRows = -pixel; break;
    default: break;
  }
  constexpr std::size_t kTile = 64;
  const std::size_t outStep = alpha ? 4 : 3;
  return WritePng(outWidth, outHeight, alpha, [&](std::size_t first, std::size_t count, Bytef* band) {
    for (std::size_t y = 0; y < count; ++y) band[y * rowBytes] = 0;  // filter: none
    for (std::size_t tx = 0; tx < outWidth; tx += kTile) {
      const std::size_t txEnd = std::min(outWidth, tx + kTile);
      for (std::size_t oy = first; oy < first + count; ++oy) {
        Bytef* at = band + (oy - first) * rowBytes + 1 + tx * outStep;
        const BYTE* source = bits + origin + static_cast<std::ptrdiff_t>(oy) * downRows +
                             static_cast<std::ptrdiff_t>(tx) * alongRow;
        for (std::size_t ox = tx; ox < txEnd; ++ox, source += alongRow) at = Pixel::Put(source, at, alpha);
      }
    }
  });
}

QByteArray EncodePng(FIBITMAP* picture, int turns) {
  turns = ((turns % 4) + 4) % 4;
  switch (FreeImage_GetImageType(picture)) {
    case FIT_RGB16:
      return EncodeRows<WidePixel>(picture, turns, false);
    case FIT_RGBA16:
      return EncodeRows<WidePixel>(picture, turns, true);
    default: {
      // A turned copy of an opaque 32-bit picture keeps three bytes a pixel.
      const bool alpha = FreeImage_GetBPP(picture) == 32 && FreeImage_IsTransparent(picture) &&
                         (turns == 0 || !AllAlphaBytesOpaque(picture));
      return EncodeRows<BytePixel>(picture, turns, alpha);
    }
  }
}

}  // namespace

// Shared with the job, which may outlive the clipboard's hold on it.
struct PictureMimeData::Made {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool converted = false;
  bool encoded = false;
  QImage image;
  QByteArray png;
  std::promise<win::SelectionBytes> pngMade;
  std::shared_future<win::SelectionBytes> pngFuture = pngMade.get_future().share();
};

PictureMimeData::PictureMimeData() : made_(std::make_shared<Made>()) {}

std::shared_future<win::SelectionBytes> PictureMimeData::Png() const { return made_->pngFuture; }

PictureMimeData* PictureMimeData::Start(PictureHandOver shown) {
  if (!shown) return nullptr;
  if (const std::shared_ptr<const fipImage> held = shown.HeldAsIs(); held && !held->isValid()) return nullptr;
  auto* data = new PictureMimeData;
  std::shared_ptr<Made> made = data->made_;
  const bool started = StartJobThread([made, shown]() mutable {
    QImage image;
    QByteArray png;
    bool fromRows = false;
    try {
      // Made here when the decoder shares only its own frame; a turn the
      // view still draws on the way is left to the writer where it can.
      PictureHandOver::Unturned got = shown.GetUnturned();
      // fipImage offers no const access to its bitmap; the writers only
      // read it.
      FIBITMAP* rows = got.picture && got.picture->isValid()
                           ? static_cast<FIBITMAP*>(const_cast<fipImage&>(*got.picture))
                           : nullptr;
      if (WrittenFromItsRows(rows)) {
        // No display copy of the whole picture: this process's paste reads
        // the picture back from the PNG.
        fromRows = true;
        {
          std::lock_guard hold(made->lock);
          made->converted = true;
        }
        made->changed.notify_all();
        png = EncodePng(rows, got.turns);
        rows = nullptr;
        got = {};
        shown = PictureHandOver();
      } else {
        got = {};
        const std::shared_ptr<const fipImage> picture = shown.Get();
        shown = PictureHandOver();
        if (picture && picture->isValid())
          image = ImageForTransfer(static_cast<FIBITMAP*>(const_cast<fipImage&>(*picture)));
      }
    } catch (...) {
      image = QImage();
      png.clear();
    }
    if (!fromRows) {
      {
        std::lock_guard hold(made->lock);
        made->image = image;
        made->converted = true;
      }
      made->changed.notify_all();
      try {
        png = EncodePng(image);
      } catch (...) {
        png.clear();
      }
    }
    image = QImage();
    // The bytes are shared with the clipboard's server, not copied.
    win::SelectionBytes served;
    if (!png.isEmpty()) {
      auto shared = std::make_shared<const QByteArray>(png);
      served = {shared, shared->constData(), static_cast<std::size_t>(shared->size())};
    }
    {
      std::lock_guard hold(made->lock);
      made->png = std::move(png);
      made->encoded = true;
      // The PNG stands for the picture from now on: a second full-size copy
      // is not held for as long as the clipboard keeps the copy. A paste in
      // this process reads the picture back from the PNG.
      if (!made->png.isEmpty()) made->image = QImage();
    }
    made->changed.notify_all();
    made->pngMade.set_value(std::move(served));
  });
  if (!started) {
    delete data;
    return nullptr;
  }
  return data;
}

// The PNG is offered once it is encoded: another program's paste is
// answered on the window's thread, which must never wait for the encoder.
// A paste asked sooner finds no picture yet (never an older one), and the
// program asking again a moment later finds it.
QStringList PictureMimeData::formats() const {
  QStringList all = QMimeData::formats();
  if (Ready()) all << kPng;
  return all;
}

bool PictureMimeData::hasFormat(const QString& mime) const {
  return (mime == kPng && Ready()) || QMimeData::hasFormat(mime);
}

bool PictureMimeData::Ready() const {
  std::lock_guard hold(made_->lock);
  return made_->encoded;
}

QVariant PictureMimeData::retrieveData(const QString& mime, QMetaType type) const {
  // A paste asked for before the job is done waits for it: it is the
  // picture the user copied, never an older or an empty one.
  if (mime == kPng) {
    std::unique_lock hold(made_->lock);
    made_->changed.wait(hold, [this] { return made_->encoded; });
    if (made_->png.isEmpty()) return {};
    return made_->png;
  }
  if (mime == kQtImage) {
    std::unique_lock hold(made_->lock);
    made_->changed.wait(hold, [this] { return made_->converted; });
    if (!made_->image.isNull()) return made_->image;
    // A picture written from its rows has no display copy: it is read back
    // from its PNG once that is written.
    made_->changed.wait(hold, [this] { return made_->encoded; });
    const QByteArray png = made_->png;
    hold.unlock();
    if (png.isEmpty()) return {};
    QImage image;
    image.loadFromData(png, "PNG");
    if (image.isNull()) return {};
    return image;
  }
  return QMimeData::retrieveData(mime, type);
}

}  // namespace LM
