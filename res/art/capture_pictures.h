#pragma once
// The screen-capture program's pictures, compiled into Lumosnap: tool
// buttons 113-123 (normal) and 132-142 (hot), colour swatches 144-155, pen
// sizes 156-158, window icons 107 (32 px) and 108 (16 px) and the cross-hair
// cursor 164, all written to capture/bmp.

#include <QColor>
#include <vector>

#include "res/art/picture.h"

namespace LM::art {

// The twelve pen colours of the colour bar, in button order.
inline const QColor kCaptureColours[12] = {
    {0, 0, 0},       {127, 129, 130}, {128, 0, 0},     {127, 128, 0},
    {0, 128, 1},     {1, 0, 128},     {255, 255, 255}, {192, 192, 192},
    {255, 1, 1},     {255, 255, 0},   {0, 255, 0},     {0, 0, 254}};

inline constexpr int kCaptureCursorId = 164;
inline constexpr int kCaptureCursorHotspot = 15;

void AddCapturePictures(std::vector<Picture>& all);

}  // namespace LM::art
