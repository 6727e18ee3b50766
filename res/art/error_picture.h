#pragma once
// The picture the image view shows for a file that cannot be loaded
// (res/error.png, 128 x 128: a picture torn in two), and the neutral
// placeholder a picture control falls back to (ico/default.png).

#include "res/art/picture.h"

namespace LM::art {

FrameDraw ErrorPicture();
FrameDraw PlaceholderPicture();

}  // namespace LM::art
