#pragma once
// The primary screen's size, asked of the X server named by DISPLAY on a
// short connection of its own: no toolkit needs to be running.

#include <optional>

#include "platform/win/win_types.h"

namespace LM::win {

// The RandR primary monitor (the first monitor when none is primary), else
// the root window's size; nothing without a display to ask.
std::optional<SIZE> PrimaryScreenSize();

}  // namespace LM::win
