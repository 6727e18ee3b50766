#pragma once
// Qt key codes to the system's virtual-key codes, for key messages and the
// accelerators that switch on them.

#include "platform/win/win_types.h"

namespace SOUI {

// 0 for keys without a virtual-key code. `keypad` picks the number-pad codes
// for digits and operators.
UINT VirtualKeyFromQtKey(int qtKey, bool keypad);

}  // namespace SOUI
