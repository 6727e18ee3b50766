#pragma once
// Scaling a first-look picture down to the size it is shown at.

#include "platform/firstlook/picture.h"

namespace LM::firstlook {

// Each target pixel is the mean of the source area it covers, edge pixels
// counted by the part of them it covers. The same size gives a copy; a
// target larger than the source on either side, or not positive, gives an
// empty picture, as does a source whose pixels do not match its size.
Picture ScaleDown(const Picture& source, int width, int height);

}  // namespace LM::firstlook
