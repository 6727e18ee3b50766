/*
 * Generates the grey frame picture once and draws it around a rectangle. BuildFrameBitmap paints
 * four nested one-pixel rings around an 8x8 hole on a GreyGrid, darkest next to the hole, then
 * rounds and blends them with Smooth. GetFrameBitmap keeps the result in a function-local static
 * built on first call. DrawFrameAround cuts it into 4x4 pieces and stretches the eight border
 * pieces outside the rectangle.
 */
#include "render/views/frame_painter.h"

#include <array>
#include <mutex>

namespace LM {
namespace {

constexpr int kHoleLeft = 4, kHoleTop = 4, kHoleRight = 12, kHoleBottom = 12;
// A read outside the bitmap gives the device's invalid colour, whose low byte
// counts like any other grey.
constexpr int kOutsideGrey = 255;

// Reads outside give kOutsideGrey and writes outside are dropped, so smoothing at the bitmap's
// edge averages in 255.
class GreyGrid {
 public:
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kFrameBitmapSize || y >= kFrameBitmapSize) return kOutsideGrey;
    return cells_[static_cast<std::size_t>(y * kFrameBitmapSize + x)];
  }
  void Set(int x, int y, int grey) {
    if (x < 0 || y < 0 || x >= kFrameBitmapSize || y >= kFrameBitmapSize) return;
    cells_[static_cast<std::size_t>(y * kFrameBitmapSize + x)] = grey;
  }
  void Outline(int left, int top, int right, int bottom, int grey) {
    for (int x = left; x < right; ++x) {
      Set(x, top, grey);
      Set(x, bottom - 1, grey);
    }
    for (int y = top; y < bottom; ++y) {
      Set(left, y, grey);
      Set(right - 1, y, grey);
    }
  }
  // In place: later pixels see the results of earlier ones.
  void Smooth(int x, int y) {
    // Averages up to nine cells including (x, y), hole cells skipped, truncating: four 176s and
    // five 196s give 1684 / 9 = 187.
    int sum = 0, count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px >= kHoleLeft && px < kHoleRight && py >= kHoleTop && py < kHoleBottom) continue;
        sum += At(px, py);
        ++count;
      }
    }
    if (count > 0) Set(x, y, sum / count);
  }

 private:
  std::array<int, kFrameBitmapSize * kFrameBitmapSize> cells_{};
};

QImage BuildFrameBitmap() {
  GreyGrid grid;
  int left = kHoleLeft, top = kHoleTop, right = kHoleRight, bottom = kHoleBottom;
  // Each pass widens the hole by one and outlines it: 176 on columns and rows 3 and 12, 196 on 2
  // and 13, 213 on 1 and 14, 231 on 0 and 15.
  for (int grey : {176, 196, 213, 231}) {
    --left, --top, ++right, ++bottom;
    grid.Outline(left, top, right, bottom, grey);
  }
  // Rounds each corner: a small triangle beside it is set to 231, and the diagonal toward the
  // hole's corner is smoothed one cell at a time.
  for (int i = 0; i <= 2; ++i) {
    for (int j = 0; j <= 2 - i; ++j) {
      grid.Set(1 + i, 1 + j, 231);
      grid.Set(15 - i, 1 + j, 231);
      grid.Set(1 + i, 15 - j, 231);
      grid.Set(15 - i, 15 - j, 231);
    }
    grid.Smooth(3 - i, 3 - i);
    grid.Smooth(12 + i, 3 - i);
    grid.Smooth(3 - i, 12 + i);
    grid.Smooth(12 + i, 12 + i);
  }
  // For ring m out from the hole, its cells are smoothed from each corner toward the middle of
  // each side, which covers the rows and columns 4 to 7 the edge strips are cut from.
  for (int m = 1; m <= 3; ++m) {
    const int k = -m;
    for (int t = k; t <= 3; ++t) grid.Smooth(4 + t, 4 - m);
    for (int t = k; t <= 3; ++t) grid.Smooth(4 - m, 4 + t);
    for (int t = -3; t <= m; ++t) grid.Smooth(12 + t, 4 - m);
    for (int t = k; t <= 3; ++t) grid.Smooth(11 + m, 4 + t);
    for (int t = k; t <= 3; ++t) grid.Smooth(4 + t, 11 + m);
    for (int t = -3; t <= m; ++t) grid.Smooth(4 - m, 12 + t);
    for (int t = -3; t <= m; ++t) grid.Smooth(12 + t, 11 + m);
    for (int t = -3; t <= m; ++t) grid.Smooth(11 + m, 12 + t);
  }
  QImage image(kFrameBitmapSize, kFrameBitmapSize, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kFrameBitmapSize; ++y) {
    for (int x = 0; x < kFrameBitmapSize; ++x) {
      const int g = grid.At(x, y);
      image.setPixel(x, y, qRgb(g, g, g));
    }
  }
  return image;
}

}  // namespace

const QImage& GetFrameBitmap() {
  static const QImage bitmap = BuildFrameBitmap();
  return bitmap;
}

bool DrawFrameAround(DrawingSurface* surface, const RECT& rect) {
  if (!surface || !surface->dc || !surface->dc->IsValid()) return false;
  const QImage& bitmap = GetFrameBitmap();
  const LONG L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  const int w = kFrameWidth;
  struct Part {
    RECT destination;
    RECT source;
  };
  // Each edge stretches a 4x4 source along the rectangle's side: a 100-pixel top edge repeats each
  // source column 25 times.
  const Part parts[] = {
      {{L - w, T, L, B}, {0, 4, 4, 8}},
      {{R, T, R + w, B}, {12, 4, 16, 8}},
      {{L, T - w, R, T}, {4, 0, 8, 4}},
      {{L, B, R, B + w}, {4, 12, 8, 16}},
      {{L - w, T - w, L, T}, {0, 0, 4, 4}},
      {{R, T - w, R + w, T}, {12, 0, 16, 4}},
      {{L - w, B, L, B + w}, {0, 12, 4, 16}},
      {{R, B, R + w, B + w}, {12, 12, 16, 16}},
  };
  QPainter& painter = surface->dc->Painter();
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  // Smoothing is turned off so the stretch copies pixels rather than blending them; the painter's
  // own setting is put back afterwards.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (const Part& part : parts) {
    // An empty or inverted rect gives edges of no length, which are skipped, while the corners,
    // kFrameWidth square, are still drawn.
    if (part.destination.right <= part.destination.left ||
        part.destination.bottom <= part.destination.top) {
      continue;
    }
    painter.drawImage(ToQRect(part.destination), bitmap, ToQRect(part.source));
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return true;
}

}  // namespace LM
