#pragma once
// What the animation readers of our own share: the bytes of the file, read
// where a reader asks (from memory, or from the opened file so that a large
// file is never held whole), the composed frames they hand out one after
// another, and straight-alpha drawing on their ARGB32 canvas.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>

namespace LM {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::int64_t Size() const = 0;
  // The `length` bytes at `at`; empty when they lie outside the bytes or
  // cannot be read. The bytes may share memory with the source: they are
  // good while it lives.
  virtual QByteArray Read(std::int64_t at, std::int64_t length) const = 0;
};

// Bytes in memory, shared, not copied.
std::shared_ptr<const FrameSource> BytesSource(const QByteArray& bytes);

// The frames of an animation composed one after another on one canvas, for
// a caller that keeps only some of them: one canvas is held, whatever the
// frame count.
class ComposedFrames {
 public:
  virtual ~ComposedFrames() = default;
  virtual QSize CanvasSize() const = 0;
  virtual int FrameCount() const = 0;
  // The whole canvas as shown during the next frame (Format_ARGB32), and
  // that frame's delay. The picture shares the canvas until the next read
  // draws on it. False past the last frame, for a frame that cannot be
  // decoded, or when memory runs out.
  virtual bool Read(QImage* shown, int* delayMs) = 0;
};

// A picture placed at `at` (inside the canvas) over what is there, or in
// its place; an area made transparent; "src" over "dst"; and a canvas of
// `size`, transparent when it is made, that shares its pixels with no
// picture handed out (false when memory runs out).
void DrawOnCanvas(QImage* canvas, const QImage& picture, QPoint at, bool over);
void ClearOnCanvas(QImage* canvas, const QRect& area);
QRgb BlendOver(QRgb src, QRgb dst);
bool MakeCanvasOwn(QImage* canvas, QSize size);

}  // namespace LM
