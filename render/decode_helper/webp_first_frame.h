#pragma once
// The first frame of an animated WebP as the viewer shows it: composed on
// the file's canvas (transparent where the frame does not reach), not at
// the frame's own size and place, which is all FreeImage's reader gives.
// The frame's image chunks are handed to FreeImage as a still file of their
// own; no other chunk of the file reaches it.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// A 32-bit picture of the canvas with the first frame drawn at its place
// (the header pass too: the canvas is within the pixel budget, checked
// before); null when the container, the frame's place or its picture
// cannot be read.
FIBITMAP* FirstWebpFrameOnCanvas(HeaderBytes& in);

}  // namespace LM
