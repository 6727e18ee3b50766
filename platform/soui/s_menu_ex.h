#pragma once
// The toolkit's second menu form. Its layouts use "menuItem" and "menuSep"
// elements; here it is the same QMenu-based menu as SMenu.

#include "platform/soui/s_menu.h"

namespace SOUI {

class SMenuEx : public SMenu {};

}  // namespace SOUI
