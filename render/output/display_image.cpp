#include "render/output/display_image.h"

#include <utility>

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/cmyk_picture.h"
#include "common/free_image_handles.h"
#include "common/free_image_metadata.h"
#include "platform/win/ui/device_context.h"
#include "render/shared/float_picture.h"

namespace LM {
namespace {

using OwnedBitmap = FreeImageBitmap;

QImage FromCmyk(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib);
  const unsigned height = FreeImage_GetHeight(dib);
  QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* src = FreeImage_GetScanLine(dib, height - 1 - y);
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x, src += 4) {
      const InkColour colour = ColourOfInk(src);
      dst[x] = qRgb(colour.red, colour.green, colour.blue);
    }
  }
  return out;
}

// 24- or 32-bit FreeImage rows (bottom-up, B G R order) into an opaque QImage.
QImage FromTrueColour(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib);
  const unsigned height = FreeImage_GetHeight(dib);
  const unsigned step = FreeImage_GetBPP(dib) / 8;
  QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  // A 32-bit pixel in memory is already a QRgb here; only its alpha goes.
  constexpr bool kSameWordLayout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && FI_RGBA_BLUE == 0 &&
                                   FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* src = FreeImage_GetScanLine(dib, height - 1 - y);
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    if (kSameWordLayout && step == 4) {
      std::memcpy(dst, src, std::size_t{width} * 4);
      for (unsigned x = 0; x < width; ++x) dst[x] |= 0xFF000000u;
      continue;
    }
    for (unsigned x = 0; x < width; ++x, src += step) {
      dst[x] = qRgb(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE]);
    }
  }
  return out;
}

// 24- and 32-bit pictures whose pixels all show opaque are read as they are,
// without a working copy of the whole picture.
bool ReadableAsItIs(FIBITMAP* dib, AlphaHandling alpha) {
  if (FreeImage_GetImageType(dib) != FIT_BITMAP) return false;
  const unsigned bpp = FreeImage_GetBPP(dib);
  if (bpp == 24) return true;
  return bpp == 32 && !(alpha == AlphaHandling::kCheckerboard && FreeImage_IsTransparent(dib));
}

// Reduces any picture to a standard 24- or 32-bit bitmap whose pixels are all
// to be shown opaque.
OwnedBitmap ToOpaqueTrueColour(FIBITMAP* dib, AlphaHandling alpha) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
      if (alpha == AlphaHandling::kCheckerboard && FreeImage_IsTransparent(dib) &&
          (FreeImage_GetBPP(dib) == 8 || FreeImage_GetBPP(dib) == 32)) {
        // No file background, no application background, no background picture:
        // FreeImage composes on its checkerboard.
        if (OwnedBitmap composed{FreeImage_Composite(dib, FALSE, nullptr, nullptr)}) return composed;
      }
      if (FreeImage_GetBPP(dib) == 24 || FreeImage_GetBPP(dib) == 32) {
        return OwnedBitmap{FreeImage_Clone(dib)};
      }
      return OwnedBitmap{FreeImage_ConvertTo24Bits(dib)};
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF: {
      // Float pictures reach the view decoded here from TIFF files only,
      // whose samples are display values; linear ones come from the helper.
      OwnedBitmap mapped{FloatPictureTo32Bits(dib, false)};
      if (!mapped || alpha == AlphaHandling::kDrop || !FreeImage_IsTransparent(mapped.get())) return mapped;
      if (OwnedBitmap composed{FreeImage_Composite(mapped.get(), FALSE, nullptr, nullptr)}) return composed;
      return mapped;
    }
    case FIT_RGB16:
      return OwnedBitmap{FreeImage_ConvertTo24Bits(dib)};
    case FIT_RGBA16: {
      OwnedBitmap wide{FreeImage_ConvertTo32Bits(dib)};
      if (!wide) return nullptr;
      if (alpha == AlphaHandling::kDrop) return wide;
      FreeImage_SetTransparent(wide.get(), TRUE);
      if (OwnedBitmap composed{FreeImage_Composite(wide.get(), FALSE, nullptr, nullptr)}) return composed;
      return wide;
    }
    case FIT_UINT16: {
      OwnedBitmap grey{FreeImage_ConvertTo8Bits(dib)};
      return grey ? OwnedBitmap{FreeImage_ConvertTo24Bits(grey.get())} : nullptr;
    }
    default: {
      OwnedBitmap standard{FreeImage_ConvertToStandardType(dib, TRUE)};
      return standard ? OwnedBitmap{FreeImage_ConvertTo24Bits(standard.get())} : nullptr;
    }
  }
}

// The checkerboard transparent pixels are composed on: cells of 8 picture
// pixels, counted from the first stored (bottom) row, light where column
// and row cells add up even.
constexpr unsigned kCheckerCell = 8;
constexpr unsigned kCheckerLight = 255;
constexpr unsigned kCheckerDark = 192;

// One pixel blended on the checkerboard exactly as FreeImage composes a
// whole picture: opaque and fully transparent pixels keep their colour or
// the cell's, the rest take (a * fg + (255 - a) * bg) / 256.
QRgb OnCheckerboard(QRgb pixel, unsigned column, unsigned line) {
  const unsigned alpha = static_cast<unsigned>(qAlpha(pixel));
  if (alpha == 255) return pixel;
  const unsigned cell =
      ((column / kCheckerCell + line / kCheckerCell) & 1u) ? kCheckerDark : kCheckerLight;
  if (alpha == 0) return qRgb(static_cast<int>(cell), static_cast<int>(cell), static_cast<int>(cell));
  const auto blend = [alpha, cell](int channel) {
    return static_cast<int>((alpha * static_cast<unsigned>(channel) + (255u - alpha) * cell) >> 8);
  };
  return qRgb(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel)));
}

// The part of a picture stretched over `destination` that a paint shows,
// in device pixels, and which picture column and stored row each device
// pixel samples. The painter may speak shifted or scaled coordinates (a
// double buffer covering part of a window, a high-density screen): the
// device's area and its pixels per unit are taken through its transform,
// which already holds the device pixel ratio.
struct ShownSamples {
  QRect visible;  // in the painter's coordinates; empty: nothing shows
  qreal ratio = 1.0;
  int outWidth = 0;
  int outHeight = 0;
  std::vector<unsigned> columns;
  std::vector<unsigned> lines;  // FreeImage's, bottom-up
};

ShownSamples SamplesShown(QPainter& painter, unsigned width, unsigned height, const QRect& destination,
                      const QRect& clip) {
  ShownSamples part;
  const QTransform transform = painter.combinedTransform();
  part.visible = destination & clip;
  qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  if (transform.type() <= QTransform::TxScale) {
    ratio = std::abs(transform.m11());
    if (const QPaintDevice* device = painter.device()) {
      bool invertible = false;
      const QTransform toLogical = transform.inverted(&invertible);
      if (invertible) part.visible &= toLogical.mapRect(DevicePixelArea(*device)).toAlignedRect();
    }
  }
  if (painter.hasClipping()) part.visible &= painter.clipBoundingRect().toAlignedRect();
  if (part.visible.isEmpty()) return part;
  part.ratio = ratio >= 1.0 ? ratio : 1.0;
  part.outWidth = static_cast<int>(std::ceil(part.visible.width() * part.ratio));
  part.outHeight = static_cast<int>(std::ceil(part.visible.height() * part.ratio));
  // Picture pixels per device pixel, and where the visible part starts
  // inside the stretched picture, in device pixels.
  const double stepX = width / (destination.width() * part.ratio);
  const double stepY = height / (destination.height() * part.ratio);
  const double startX = (part.visible.left() - destination.left()) * part.ratio;
  const double startY = (part.visible.top() - destination.top()) * part.ratio;
  part.columns.resize(static_cast<std::size_t>(part.outWidth));
  for (int x = 0; x < part.outWidth; ++x) {
    const double at = (startX + x + 0.5) * stepX;
    part.columns[static_cast<std::size_t>(x)] = std::min(static_cast<unsigned>(std::max(at, 0.0)), width - 1);
  }
  part.lines.resize(static_cast<std::size_t>(part.outHeight));
  for (int y = 0; y < part.outHeight; ++y) {
    const double at = (startY + y + 0.5) * stepY;
    part.lines[static_cast<std::size_t>(y)] = height - 1 - std::min(static_cast<unsigned>(std::max(at, 0.0)), height - 1);
  }
  return part;
}

}  // namespace

bool DrawnAsItIs(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture) || FreeImage_GetWidth(picture) == 0 ||
      FreeImage_GetHeight(picture) == 0 || FreeImage_GetImageType(picture) != FIT_BITMAP) {
    return false;
  }
  switch (FreeImage_GetBPP(picture)) {
    case 8:
      return FreeImage_GetPalette(picture) != nullptr;
    case 24:
      return true;
    case 32:
      // The profile's flag alone: asking for the colour type reads every
      // pixel of an opaque picture for its alpha, on every paint.
      return (FreeImage_GetICCProfile(picture)->flags & FIICC_COLOR_IS_CMYK) == 0;
    default:
      return false;
  }
}

bool DrawPicturePart(QPainter& painter, FIBITMAP* picture, const QRect& destination,
                     const QRect& clip) {
  if (!DrawnAsItIs(picture) || destination.isEmpty()) return false;
  const unsigned width = FreeImage_GetWidth(picture);
  const unsigned height = FreeImage_GetHeight(picture);
  const unsigned bpp = FreeImage_GetBPP(picture);
  const ShownSamples part = SamplesShown(painter, width, height, destination, clip);
  if (part.visible.isEmpty()) return true;
  const int outWidth = part.outWidth;
  const int outHeight = part.outHeight;
  const std::vector<unsigned>& columns = part.columns;
  // One scratch buffer per thread, kept between paints: fresh memory costs a
  // page fault per page, more than the sampling itself.
  thread_local std::vector<QRgb> scratch;
  const std::size_t needed = std::size_t(outWidth) * std::size_t(outHeight);
  if (scratch.size() < needed) {
    try {
      scratch.resize(needed);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Palette entries carry their alpha from the transparency table; entries
  // past the table are opaque. A 32-bit picture is composed pixel by pixel,
  // an opaque pixel keeping its colour: asking FreeImage whether it is
  // transparent reads all of an opaque picture's pixels, on every paint.
  const bool transparent = bpp == 32 || FreeImage_IsTransparent(picture) != FALSE;
  QRgb palette[256];
  if (bpp == 8) {
    const RGBQUAD* entries = FreeImage_GetPalette(picture);
    const unsigned count = std::min(FreeImage_GetColorsUsed(picture), 256u);
    const BYTE* table = transparent ? FreeImage_GetTransparencyTable(picture) : nullptr;
    const unsigned tableCount =
        table ? std::min(FreeImage_GetTransparencyCount(picture), 256u) : 0u;
    for (unsigned i = 0; i < 256; ++i) {
      const int alpha = i < tableCount ? table[i] : 255;
      palette[i] = i < count ? qRgba(entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue,
                                     alpha)
                             : qRgba(0, 0, 0, alpha);
    }
  }
  const unsigned step = bpp / 8;
  for (int y = 0; y < outHeight; ++y) {
    const unsigned line = part.lines[static_cast<std::size_t>(y)];
    const BYTE* src = FreeImage_GetScanLine(picture, static_cast<int>(line));
    QRgb* dst = scratch.data() + std::size_t(y) * std::size_t(outWidth);
    if (!transparent) {
      if (bpp == 8) {
        for (int x = 0; x < outWidth; ++x) {
          dst[x] = palette[src[columns[static_cast<std::size_t>(x)]]] | 0xFF000000u;
        }
        continue;
      }
      for (int x = 0; x < outWidth; ++x) {
        const BYTE* p = src + std::size_t{columns[static_cast<std::size_t>(x)]} * step;
        dst[x] = qRgb(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]);
      }
      continue;
    }
    // Only the sampled pixels are composed, each on the checkerboard cell
    // under it in the picture, so the result is the composed picture's.
    for (int x = 0; x < outWidth; ++x) {
      const unsigned column = columns[static_cast<std::size_t>(x)];
      QRgb pixel;
      if (bpp == 8) {
        pixel = palette[src[column]];
      } else {
        const BYTE* p = src + std::size_t{column} * step;
        pixel = qRgba(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA]);
      }
      dst[x] = OnCheckerboard(pixel, column, line);
    }
  }
  QImage out(reinterpret_cast<const uchar*>(scratch.data()), outWidth, outHeight,
             static_cast<qsizetype>(outWidth) * 4, QImage::Format_RGB32);
  out.setDevicePixelRatio(part.ratio);
  painter.drawImage(QRectF(part.visible.topLeft(), QSizeF(outWidth / part.ratio, outHeight / part.ratio)), out,
                    QRectF(0, 0, outWidth, outHeight));
  return true;
}

namespace {

// Types whose display form is the same pixel by pixel whichever part of the
// picture is converted: not those scaled by the whole picture's range.
bool ConvertedPixelByPixel(FIBITMAP* picture) {
  switch (FreeImage_GetImageType(picture)) {
    case FIT_BITMAP:
      return FreeImage_GetBPP(picture) >= 8 && FreeImage_GetBPP(picture) % 8 == 0;
    case FIT_UINT16:
    case FIT_RGB16:
    case FIT_RGBA16:
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DrawConvertedPart(QPainter& painter, FIBITMAP* picture, const QRect& destination,
                       const QRect& clip) {
  if (!picture || !FreeImage_HasPixels(picture) || destination.isEmpty() ||
      FreeImage_GetWidth(picture) == 0 || FreeImage_GetHeight(picture) == 0 ||
      !ConvertedPixelByPixel(picture)) {
    return false;
  }
  const ShownSamples part =
      SamplesShown(painter, FreeImage_GetWidth(picture), FreeImage_GetHeight(picture), destination, clip);
  if (part.visible.isEmpty()) return true;
  const int outWidth = part.outWidth;
  const int outHeight = part.outHeight;
  const std::vector<unsigned>& columns = part.columns;
  const std::vector<unsigned>& lines = part.lines;
  // The sampled pixels in the picture's own type, converted as the whole
  // picture would be: only the painted part is ever read or converted.
  const unsigned bpp = FreeImage_GetBPP(picture);
  const std::size_t step = bpp / 8;
  OwnedBitmap sampled{FreeImage_AllocateT(FreeImage_GetImageType(picture), outWidth, outHeight,
                                          static_cast<int>(bpp), FreeImage_GetRedMask(picture),
                                          FreeImage_GetGreenMask(picture),
                                          FreeImage_GetBlueMask(picture))};
  if (!sampled) return false;
  CopyColourProfile(sampled.get(), picture);
  for (int y = 0; y < outHeight; ++y) {
    const BYTE* src = FreeImage_GetScanLine(picture, static_cast<int>(lines[static_cast<std::size_t>(y)]));
    BYTE* dst = FreeImage_GetScanLine(sampled.get(), outHeight - 1 - y);
    for (int x = 0; x < outWidth; ++x, dst += step) {
      std::memcpy(dst, src + std::size_t{columns[static_cast<std::size_t>(x)]} * step, step);
    }
  }
  QImage out;
  if (IsCmykPicture(sampled.get())) {
    out = FromCmyk(sampled.get());
  } else {
    // Alpha kept: each pixel is composed on the checkerboard cell under it
    // in the picture, as DrawPicturePart composes, so the cells stay the
    // picture's at any zoom.
    OwnedBitmap wide = ToOpaqueTrueColour(sampled.get(), AlphaHandling::kDrop);
    if (!wide) return false;
    const bool transparent = FreeImage_GetBPP(wide.get()) == 32 && FreeImage_IsTransparent(picture);
    if (!transparent) {
      out = FromTrueColour(wide.get());
    } else {
      out = QImage(outWidth, outHeight, QImage::Format_RGB32);
      if (out.isNull()) return false;
      for (int y = 0; y < outHeight; ++y) {
        const BYTE* p = FreeImage_GetScanLine(wide.get(), outHeight - 1 - y);
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < outWidth; ++x, p += 4) {
          row[x] = OnCheckerboard(qRgba(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA]),
                                  columns[static_cast<std::size_t>(x)], lines[static_cast<std::size_t>(y)]);
        }
      }
    }
  }
  if (out.isNull()) return false;
  out.setDevicePixelRatio(part.ratio);
  painter.drawImage(QRectF(part.visible.topLeft(), QSizeF(outWidth / part.ratio, outHeight / part.ratio)), out,
                    QRectF(0, 0, outWidth, outHeight));
  return true;
}

bool DrawFramePart(QPainter& painter, const QImage& frame, int turns, const QRect& destination,
                   const QRect& clip) {
  if (frame.isNull() || destination.isEmpty()) return false;
  turns = (turns % 4 + 4) % 4;
  const auto sourceWidth = static_cast<unsigned>(frame.width());
  const auto sourceHeight = static_cast<unsigned>(frame.height());
  const bool across = turns % 2 == 1;
  const unsigned width = across ? sourceHeight : sourceWidth;
  const unsigned height = across ? sourceWidth : sourceHeight;
  const ShownSamples part = SamplesShown(painter, width, height, destination, clip);
  if (part.visible.isEmpty()) return true;
  QImage out(part.outWidth, part.outHeight, QImage::Format_RGB32);
  if (out.isNull()) return false;
  const bool alpha = frame.hasAlphaChannel();
  const bool direct = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32;
  const bool premultiplied = frame.format() == QImage::Format_ARGB32_Premultiplied;
  const auto at = [&](unsigned x, unsigned y) -> QRgb {
    const QRgb stored = reinterpret_cast<const QRgb*>(frame.constScanLine(static_cast<int>(y)))[x];
    if (direct) return frame.format() == QImage::Format_RGB32 ? (stored | 0xFF000000u) : stored;
    if (premultiplied) return qUnpremultiply(stored);
    return frame.pixel(static_cast<int>(x), static_cast<int>(y));
  };
  for (int y = 0; y < part.outHeight; ++y) {
    // The samples' lines count from the turned frame's bottom row, as its
    // checkerboard does.
    const unsigned line = part.lines[static_cast<std::size_t>(y)];
    const unsigned row = height - 1 - line;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < part.outWidth; ++x) {
      const unsigned column = part.columns[static_cast<std::size_t>(x)];
      // Where the turned frame's pixel lies in the frame as it is stored.
      unsigned sx = column, sy = row;
      if (turns == 1) {
        sx = row;
        sy = sourceHeight - 1 - column;
      } else if (turns == 2) {
        sx = sourceWidth - 1 - column;
        sy = sourceHeight - 1 - row;
      } else if (turns == 3) {
        sx = sourceWidth - 1 - row;
        sy = column;
      }
      const QRgb pixel = at(sx, sy);
      dst[x] = alpha ? OnCheckerboard(pixel, column, line) : (pixel | 0xFF000000u);
    }
  }
  out.setDevicePixelRatio(part.ratio);
  painter.drawImage(QRectF(part.visible.topLeft(), QSizeF(part.outWidth / part.ratio, part.outHeight / part.ratio)),
                    out, QRectF(0, 0, part.outWidth, part.outHeight));
  return true;
}

QImage ComposedOnCheckerboard(const QImage& picture) {
  if (!picture.hasAlphaChannel()) return picture;
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  if (out.isNull()) return out;
  const int height = out.height();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto line = static_cast<unsigned>(height - 1 - y);
    for (int x = 0; x < out.width(); ++x) row[x] = OnCheckerboard(row[x], static_cast<unsigned>(x), line);
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ToDisplayImage(FIBITMAP* picture, AlphaHandling alpha) {
  if (!picture || !FreeImage_HasPixels(picture) || FreeImage_GetWidth(picture) == 0 ||
      FreeImage_GetHeight(picture) == 0) {
    return QImage();
  }
  if (IsCmykPicture(picture)) return FromCmyk(picture);
  if (ReadableAsItIs(picture, alpha)) return FromTrueColour(picture);
  OwnedBitmap shown = ToOpaqueTrueColour(picture, alpha);
  if (!shown) return QImage();
  return FromTrueColour(shown.get());
}

const QImage& CDisplayImage::Get(FIBITMAP* picture) {
  if (picture != source_ || image_.isNull()) {
    source_ = picture;
    image_ = ToDisplayImage(picture);
  }
  return image_;
}

void CDisplayImage::Adopt(FIBITMAP* picture, QImage image) {
  source_ = picture;
  image_ = std::move(image);
}

void CDisplayImage::Reset() {
  source_ = nullptr;
  image_ = QImage();
}

}  // namespace LM
