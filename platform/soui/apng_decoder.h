#pragma once
// Reads the frames of an animated PNG without an APNG-aware image library:
// each frame's data is rewrapped as a standalone PNG, decoded by QImage and
// composed onto the animation's canvas the way players show it.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace SOUI {

// Bounds a file may not pass; past them the caller shows the still picture.
constexpr int kApngMaxSide = 16384;
constexpr std::int64_t kApngMaxCanvasPixels = std::int64_t{1} << 26;
constexpr int kApngMaxFrames = 1024;
// Every frame is kept as a full canvas, so the frames together are bounded
// too (512 MB of ARGB32), not just one canvas.
constexpr std::int64_t kApngMaxTotalPixels = std::int64_t{1} << 27;

struct ApngFrame {
  QImage image;  // the whole canvas as shown during this frame, Format_ARGB32
  int delayMs = 0;
};

// The frames of an animated PNG, in order. False, with *frames empty, when
// the bytes are no animated PNG, or are damaged or past the bounds above.
bool DecodeApngFrames(const QByteArray& bytes, std::vector<ApngFrame>* frames);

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

// Straight-alpha drawing on an ARGB32 canvas, for the readers above: a
// picture placed at `at` (inside the canvas) over what is there, or in its
// place; an area made transparent; "src" over "dst"; and a canvas of `size`,
// transparent when it is made, that shares its pixels with no picture
// handed out (false when memory runs out).
void DrawOnCanvas(QImage* canvas, const QImage& picture, QPoint at, bool over);
void ClearOnCanvas(QImage* canvas, const QRect& area);
QRgb BlendOver(QRgb src, QRgb dst);
bool MakeCanvasOwn(QImage* canvas, QSize size);

// A reader at the first frame of an animated PNG; null when the bytes are no animated PNG, are
// damaged, declare more than `maxFrames` frames or pass the side bound
// above (the caller judges the canvas; no pixel is made before the first
// read). `bytes` is shared, not copied.
std::unique_ptr<ComposedFrames> OpenApngFrames(const QByteArray& bytes, int maxFrames);

}  // namespace SOUI
