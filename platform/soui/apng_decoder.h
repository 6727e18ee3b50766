#pragma once
// Reads the frames of an animated PNG without an APNG-aware image library:
// each frame's data is rewrapped as a standalone PNG, decoded by QImage and
// composed onto the animation's canvas the way players show it.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QImage>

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

}  // namespace SOUI
