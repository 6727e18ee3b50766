#pragma once
// Pictures the suite draws itself at build time instead of shipping bitmaps:
// the picture shown for a file that cannot be loaded, and the viewer's
// cursors. Drawing needs no application object (no text is drawn).

#include <QImage>

namespace LM::pictures {

struct CursorShape {
  int id;
  int hotspotX;
  int hotspotY;
};

// The viewer's cursors: 101 grab (closed hand, while dragging), 102 hand
// (open hand, over a picture that can be dragged), 103 zoom in, 104 zoom
// out, 105 previous, 106 next. Each is 32 x 32 pixels.
inline constexpr CursorShape kCursors[] = {
    {101, 16, 16}, {102, 16, 16}, {103, 13, 13}, {104, 13, 13}, {105, 16, 16}, {106, 16, 16},
};
inline constexpr int kCursorSize = 32;

// A broken-picture glyph, grey on transparent, 128 x 128 pixels.
QImage DrawErrorPicture();

// The cursor of that id; a null image for an id not in kCursors.
QImage DrawCursor(int id);

}  // namespace LM::pictures
