#pragma once
// The pictures of the viewer's layered popups, served by name as "PIC"
// resources: the previous and next arrows, the crop bar with its two
// buttons, the exit-full-screen button and the dimming pattern laid over
// the parts of a picture outside a crop or navigator frame.

#include "res/art/palette.h"
#include "res/art/picture.h"

namespace LM::art {

enum class Direction { Previous, Next };

FrameDraw ArrowButton(Direction direction, State state);
FrameDraw CropBarBackground();
// The caption is drawn over the button by the popup (white, shifted right
// by 10 px), so the picture carries only the fill and a small glyph.
FrameDraw CropButton(bool confirm, State state);
// The label ("exit full screen") is drawn by the popup, centred 15 px right
// of the middle, in grey; the picture leaves room for it.
FrameDraw ExitFullScreenButton(State state);
FrameDraw DimmingPattern();

}  // namespace LM::art
