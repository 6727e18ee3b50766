/*
 * Pixel helpers that work on the QImage behind a device context, through PictureOf and the
 * context's own QPainter. Copies that must replace pixels, alpha included, switch that painter to
 * Source composition inside save and restore. This leaves the context's painter state as it was
 * afterwards. CopyOrBlend alone may blend with SourceOver instead.
 */
#include "shadow/surface_pixels.h"

#include <algorithm>

#include <QPainter>
#include <QRegion>

#include "platform/win/ui/colorref.h"

namespace LM::edge {
namespace {

// Has no alpha, so it is compared with pixels masked to their low 24 bits.
constexpr QRgb kMagenta = 0xFF00FF;

QRgb ColourOf(COLORREF colour) {
  return LM::win::ColorRefToQColor(colour).rgb() & 0xFFFFFF;
}

}  // namespace

// Taken as long long so the area cannot overflow: 32767 × 32767 = 1,073,676,289 passes both side
// tests but exceeds kMaxSurfacePixels = 67,108,864.
bool IsAcceptableSurfaceSize(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         width * height <= kMaxSurfacePixels;
}

QImage* PictureOf(HDC dc) { return dc && dc->IsValid() ? dc->Image() : nullptr; }

void BeginRepair(HDC dc) {
  if (QImage* picture = PictureOf(dc)) picture->fill(0);
}

// Worked example: a colour of 200 at alpha 128 gives 200 × 128 >> 8 = 100; at alpha 1 every colour
// becomes 0, since 255 × 1 >> 8 = 0.
void PremultiplyPixels(std::uint32_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    const std::uint32_t a = p >> 24;
    if (a == 255) continue;
    if (a == 0) {
      pixels[i] = 0;
      continue;
    }
    const std::uint32_t r = (((p >> 16) & 0xFF) * a) >> 8;
    const std::uint32_t g = (((p >> 8) & 0xFF) * a) >> 8;
    const std::uint32_t b = ((p & 0xFF) * a) >> 8;
    pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

void RecolourMask(QImage& mask, int width, int height, COLORREF colour) {
  if (mask.isNull()) return;
  // Other formats are converted so every scan line holds 32-bit QRgb values; RGB32 stays as it is
  // because its pixels are already 32-bit.
  if (mask.format() != QImage::Format_ARGB32_Premultiplied &&
      mask.format() != QImage::Format_ARGB32 && mask.format() != QImage::Format_RGB32) {
    mask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QRgb paint = 0xFF000000u | ColourOf(colour);
  // Clamped to the mask, so a larger width or height never reads past a scan line.
  const int w = std::min(width, mask.width());
  const int h = std::min(height, mask.height());
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if ((row[x] & 0xFFFFFF) != kMagenta) row[x] = paint;
    }
  }
}

void DrawColourKeyed(QPainter& painter, QPoint at, const QImage& source, QRect area,
                     COLORREF key) {
  area = area.intersected(source.rect());
  if (area.isEmpty()) return;
  // The copy starts at the area's top-left, so the runs found below are in area coordinates and
  // are moved to `at` afterwards.
  const QImage part = source.copy(area).convertToFormat(QImage::Format_ARGB32);
  const QRgb keyColour = ColourOf(key);
  // The pixels copied, as runs along each row.
  QRegion keep;
  for (int y = 0; y < part.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
    int x = 0;
    while (x < part.width()) {
      while (x < part.width() && (row[x] & 0xFFFFFF) == keyColour) ++x;
      const int runStart = x;
      while (x < part.width() && (row[x] & 0xFFFFFF) != keyColour) ++x;
      if (x > runStart) keep += QRect(runStart, y, x - runStart, 1);
    }
  }
  const QRegion region = keep.translated(at);
  painter.save();
  // An existing clip is narrowed, not replaced.
  painter.setClipRegion(region, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(at, source, area);
  painter.restore();
}

void RenderCopy(HDC dc, HDC source, int width, int height) {
  if (!dc || !dc->IsValid()) return;
  // The clear comes first, so a missing source, or a source that is this very context, leaves the
  // picture fully transparent.
  BeginRepair(dc);
  const QImage* from = PictureOf(source);
  if (!from || source == dc) return;
  const QRect area = QRect(0, 0, width, height).intersected(from->rect());
  if (area.isEmpty()) return;
  QPainter& painter = dc->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), *from, area);
  painter.restore();
}

QImage ReadPixels(HDC dc, int x, int y, int width, int height) {
  // At least 1 × 1, so a zero or negative size still returns a valid, transparent image.
  QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  out.fill(0);
  const QImage* picture = PictureOf(dc);
  if (!picture || width <= 0 || height <= 0) return out;
  // For example, an origin of (-2, 0) with width 4 copies picture columns 0 and 1 into output
  // columns 2 and 3.
  const QPoint origin = dc->Painter().deviceTransform().map(QPoint(x, y));
  const QRect wanted(origin, QSize(width, height));
  const QRect inside = wanted.intersected(picture->rect());
  if (inside.isEmpty()) return out;
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(inside.topLeft() - origin, *picture, inside);
  return out;
}

void CopyOrBlend(HDC destination, int x, int y, const QImage& surface, int width, int height,
                 int alpha) {
  if (!destination || !destination->IsValid()) return;
  const QRect area = QRect(0, 0, width, height).intersected(surface.rect());
  if (area.isEmpty()) return;
  QPainter& painter = destination->Painter();
  painter.save();
  if (alpha < 0) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Only the low byte counts: 0x180 gives 0x80 / 255 ≈ 0.5, and 256 gives 0, which draws nothing
    // visible.
    painter.setOpacity((alpha & 0xFF) / 255.0);
  }
  painter.drawImage(QPoint(x, y), surface, area);
  painter.restore();
}

}  // namespace LM::edge
