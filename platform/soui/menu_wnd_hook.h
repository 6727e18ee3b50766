#pragma once
// The toolkit's menu hook: names the border skin every menu is framed with
// (an image frame's margins become the menu's border). Without a hook, or
// when the skin is missing, menus keep Qt's own frame.

#include <string>

#include "platform/win/win_types.h"

namespace SOUI {

class CMenuWndHook {
 public:
  static void InstallHook(HINSTANCE instance, const wchar_t* skinName);
  static void UnInstallHook();
  static std::wstring GetBorderSkin();
};

}  // namespace SOUI
