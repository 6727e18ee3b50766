#pragma once
// The About dialog.

#include "platform/win/win_types.h"

namespace LM {

// Shows the About dialog modally over owner; the dialog's end code.
int ShowAboutDialog(HWND owner);

}  // namespace LM
