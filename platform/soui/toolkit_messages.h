#pragma once
// The toolkit's own notices to its windows, sent down a host's tree when the
// scale, the language or the colourize colour changes. wParam carries the
// new scale (percent) or the colour; the language notice has none.

#include "platform/win/ui/window_messages.h"

namespace SOUI {

constexpr UINT UM_SETSCALE = 2024;
constexpr UINT UM_SETLANGUAGE = 2025;
constexpr UINT UM_SETCOLORIZE = 2026;

}  // namespace SOUI
