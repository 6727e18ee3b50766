/*
 * Keeps the border skin name in one function-local static string: installing sets it, uninstalling
 * empties it and GetBorderSkin returns a copy.
 */
#include "platform/soui/menu_wnd_hook.h"

namespace SOUI {
namespace {

std::wstring& BorderSkin() {
  static std::wstring skin;
  return skin;
}

}  // namespace

void CMenuWndHook::InstallHook(HINSTANCE, const wchar_t* skinName) {
  BorderSkin() = skinName ? skinName : L"";
}

void CMenuWndHook::UnInstallHook() { BorderSkin().clear(); }

std::wstring CMenuWndHook::GetBorderSkin() { return BorderSkin(); }

}  // namespace SOUI
