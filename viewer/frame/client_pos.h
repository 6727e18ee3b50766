#pragma once
// Where the main window comes back from the rectangle it was closed with
// ("clientpos": left, top, right, bottom).

#include <optional>

#include <QRect>

#include "platform/win/win_types.h"

namespace LM {

// nullopt when nothing was remembered (all four 0 or below): the window is
// centred at its layout size. Otherwise the position is kept on screen
// (negative values become 0) and a remembered size of 350 px or less on
// either side gives 800 x 650.
std::optional<QRect> RestoreRectFromClientPos(const RECT& clientPos);

}  // namespace LM
