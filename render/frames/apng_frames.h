#pragma once
// Reads the frames of an animated PNG without an APNG-aware image library:
// each frame's data is rewrapped as a standalone PNG, decoded by QImage and
// composed onto the animation's canvas the way players show it.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "render/frames/frame_canvas.h"

namespace LM {

// Bounds a file may not pass where it is decoded whole; past them the
// caller shows the still picture.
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

// A reader at the first frame of an animated PNG; null when the bytes are
// no animated PNG, are damaged, declare more than `maxFrames` frames or pass
// the side bound above (the caller judges the canvas; no pixel is made
// before the first read). The source is kept; each frame's data is read from
// it when the frame is composed.
std::unique_ptr<ComposedFrames> OpenApngFrames(std::shared_ptr<const FrameSource> source, int maxFrames);
std::unique_ptr<ComposedFrames> OpenApngFrames(const QByteArray& bytes, int maxFrames);

}  // namespace LM
