/*
 * Serves in-memory animation bytes to the frame readers and does their pixel work on a
 * Format_ARGB32 canvas: copying or straight-alpha blending a picture, clearing a rectangle, and
 * unsharing the canvas before drawing.
 */
#include "render/frames/frame_canvas.h"

#include <cstring>

namespace LM {

namespace {

class MemoryFrameSource final : public FrameSource {
 public:
  explicit MemoryFrameSource(const QByteArray& bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return bytes_.size(); }
  QByteArray Read(std::int64_t at, std::int64_t length) const override {
    // Comparing length with size minus at cannot overflow; fromRawData returns a view into bytes_,
    // not a copy.
    if (at < 0 || length < 0 || length > bytes_.size() - at) return {};
    return QByteArray::fromRawData(bytes_.constData() + at, static_cast<qsizetype>(length));
  }

 private:
  QByteArray bytes_;
};

}  // namespace

std::shared_ptr<const FrameSource> BytesSource(const QByteArray& bytes) {
  return std::make_shared<MemoryFrameSource>(bytes);
}

// Rows are read as QRgb, so both images must be ARGB32; nothing is clipped, so the picture must
// lie inside the canvas.
void DrawOnCanvas(QImage* canvas, const QImage& picture, QPoint at, bool over) {
  for (int row = 0; row < picture.height(); ++row) {
    const auto* src = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
    auto* dst = reinterpret_cast<QRgb*>(canvas->scanLine(at.y() + row)) + at.x();
    for (int col = 0; col < picture.width(); ++col) dst[col] = over ? BlendOver(src[col], dst[col]) : src[col];
  }
}

void ClearOnCanvas(QImage* canvas, const QRect& area) {
  for (int row = area.top(); row <= area.bottom(); ++row) {
    auto* dst = reinterpret_cast<QRgb*>(canvas->scanLine(row)) + area.left();
    std::memset(dst, 0, static_cast<std::size_t>(area.width()) * sizeof(QRgb));
  }
}

QRgb BlendOver(QRgb src, QRgb dst) {
  const int sa = qAlpha(src);
  if (sa == 255) return src;
  if (sa == 0) return dst;
  // Example: src alpha 128 over an opaque dst gives da 255*127/255 = 127 and outA 255.
  const int da = qAlpha(dst) * (255 - sa) / 255;  // what shows through, scaled to 0..255
  const int outA = sa + da;
  auto mix = [&](int s, int d) { return (s * sa + d * da + outA / 2) / outA; };
  return qRgba(mix(qRed(src), qRed(dst)), mix(qGreen(src), qGreen(dst)),
               mix(qBlue(src), qBlue(dst)), outA);
}

// Copying a canvas that still shares pixels with a picture handed out keeps that picture as it was
// shown.
bool MakeCanvasOwn(QImage* canvas, QSize size) {
  if (canvas->isNull()) {
    *canvas = QImage(size, QImage::Format_ARGB32);
    if (canvas->isNull()) return false;
    canvas->fill(Qt::transparent);
  } else if (!canvas->isDetached()) {
    *canvas = canvas->copy();
  }
  return !canvas->isNull();
}

}  // namespace LM
