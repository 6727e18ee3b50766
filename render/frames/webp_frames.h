#pragma once
// The frames of an animated WebP composed on its canvas as the format says:
// each frame at its offset, drawn over the canvas or in place of its
// rectangle, and its rectangle made transparent after it where it asks. Each
// frame's bitstream is rewrapped as a still WebP for Qt's reader; Qt's own
// animation reader clears a frame's rectangle only when the frame has alpha.

#include <QByteArray>

#include <memory>

#include "render/frames/frame_canvas.h"

namespace LM {

// A reader at the first frame; null when the bytes are no animated WebP, or
// its container is damaged, places a frame outside its canvas or holds more
// than `maxFrames` frames. The source is kept; each frame's bitstream is read
// from it when the frame is composed, and no pixel is made before the first
// read.
std::unique_ptr<ComposedFrames> OpenWebpFrames(std::shared_ptr<const FrameSource> source, int maxFrames);
std::unique_ptr<ComposedFrames> OpenWebpFrames(const QByteArray& bytes, int maxFrames);

}  // namespace LM
