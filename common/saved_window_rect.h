#pragma once
// The main window's remembered rectangle ("clientpos" = left,top,right,bottom
// in the user ini's AppConfig section) and where the window opens from it.
// The viewer and the launcher's first look both place from these rules, so
// the picture the launcher shows lands where the viewer will draw it.

#include <optional>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Four comma-separated numbers, each read as its leading decimal number
// after blanks (0 when none); nullopt when there are not exactly four.
std::optional<RECT> ParseClientPos(const std::wstring& text);

// The user ini's remembered rectangle, read without creating or changing
// anything; nullopt when there is none.
std::optional<RECT> ReadSavedClientPos();

// The rectangle (left, top, right, bottom) the window opens with, or nullopt
// when nothing was remembered (all four 0 or below): the window is then
// centred at its layout size. The position is kept on screen (negative
// values become 0) and a remembered size of 350 px or less on either side
// gives 800 x 650.
std::optional<RECT> OpenRectFromClientPos(const RECT& clientPos);

}  // namespace LM
