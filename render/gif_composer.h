#pragma once
// The frames of an animated GIF as they are meant to play, each a full
// 32-bit picture of the logical screen. FreeImage's own playback mode decodes
// every earlier frame again for each frame it is asked for, so an animation
// took time growing with the square of its frame count; here the raw frames
// are read once and drawn one after another on a single running canvas,
// giving the very same pictures.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <memory>
#include <optional>
#include <vector>

#include "render/picture_budget.h"

namespace LM {

struct ComposedGif {
  std::vector<std::unique_ptr<fipImage>> frames;
  // Milliseconds; -1 for a frame without a "FrameTime" tag.
  std::vector<int> delays;
};

// The "FrameTime" animation tag of a picture in milliseconds, or -1.
int AnimationFrameTime(FIBITMAP* picture);

// Every frame of a GIF file or block of memory. Empty when the file cannot be
// opened, has more than maxFrames images, its logical screen is empty, or the
// composed frames would go beyond the pixel budgets. Nothing of the source is
// kept.
std::optional<ComposedGif> ComposeGif(const PictureSource& source, int maxFrames);

}  // namespace LM
