#pragma once
// The soft grey frame, four pixels wide, drawn around a picture when the
// viewer asks for a frame border. Its look is one 16x16 picture generated once
// per process and cut into nine parts; the eight border parts are stretched
// around the picture's rectangle.

#include <QImage>

#include "platform/win/win_types.h"
#include "render/views/drawing_surface.h"

namespace LM {

// Width of the frame outside the picture's rectangle.
constexpr int kFrameWidth = 4;
constexpr int kFrameBitmapSize = 16;

// The 16x16 frame picture, built on first use and kept for the process.
const QImage& GetFrameBitmap();

// Draws the frame around rect (right and bottom exclusive) on the surface's
// DC; nothing inside rect is touched. False without a usable DC.
bool DrawFrameAround(DrawingSurface* surface, const RECT& rect);

}  // namespace LM
