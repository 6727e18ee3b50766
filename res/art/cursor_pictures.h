#pragma once
// The viewer's cursors 101 to 106, 32 x 32 at 1x: white shapes with a dark
// outline, readable on any picture. The hot spots are those the package
// index gives the resource module (res/ui/viewer/module/index.xml).

#include <QPoint>

#include "res/art/picture.h"

namespace LM::art {

struct CursorSpec {
  int id;
  QPoint hotspot;
  const char* use;
};

// 101 grab (dragging), 102 hand (can be dragged), 103 zoom in, 104 zoom
// out, 105 previous, 106 next.
inline constexpr CursorSpec kCursorSpecs[] = {
    {101, {16, 16}, "grab, while dragging"},
    {102, {16, 16}, "hand, over a picture that can be dragged"},
    {103, {13, 13}, "zoom in"},
    {104, {13, 13}, "zoom out"},
    {105, {16, 16}, "previous picture"},
    {106, {16, 16}, "next picture"},
};
inline constexpr int kCursorSide = 32;

FrameDraw CursorShape(int id);

}  // namespace LM::art
