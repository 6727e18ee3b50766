#pragma once
// A pop-up menu from an XML layout, on QMenu. The layout:
//   <menu colorTextDisable="#aaaaaa" iconSkin="..">
//     <item id="101" check="1" disable="1" radio="1" icon="0">Text</item>
//     <sep/>
//     <item text="More"><item id="102">Inner</item></item>   (a sub-menu)
//   </menu>
// SMenuEx layouts name their elements "menuItem" and "menuSep"; both forms
// are read.
// "text" or the element's text give the caption (string references
// resolve); "enable"/"disable" and "check" set the state; a disabled item's
// text takes "colorTextDisable" (of the item, else of the menu). Items can
// be added, changed and removed by id or position at run time, in the
// sub-menus too. The border skin named by CMenuWndHook::InstallHook frames
// every menu.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <pugixml.hpp>

#include "platform/soui/attr_values.h"
#include "platform/win/ui/window_messages.h"

class QAction;
class QMenu;

namespace SOUI {

class SMenu {
 public:
  SMenu();
  ~SMenu();
  SMenu(const SMenu&) = delete;
  SMenu& operator=(const SMenu&) = delete;

  // From a layout resource ("SMENU:name"; a bare name is of type "SMENU",
  // then "LAYOUT") or an element. FALSE when it cannot be read.
  BOOL LoadMenu(const std::wstring& resId);
  BOOL LoadMenu(pugi::xml_node menu);

  // Shows the menu at the screen point. With TPM_RETURNCMD returns the
  // chosen id, 0 when dismissed; without it posts WM_COMMAND(id) to the
  // owner and returns TRUE when an item was chosen.
  UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* exclude = nullptr);
  // Closes a menu being tracked (as a click outside would): it returns 0.
  static void EndMenu();

  BOOL CheckMenuItem(UINT idOrPos, UINT flags);
  BOOL EnableMenuItem(UINT idOrPos, UINT flags);
  UINT GetMenuState(UINT idOrPos, UINT flags) const;
  // `flags` MF_SEPARATOR or MF_POPUP (then `idNew` is an SMenu* whose items
  // move into the new sub-menu) or a plain item; `position` -1 appends.
  BOOL InsertMenu(UINT position, UINT flags, std::uintptr_t idNew, const std::wstring& text);
  BOOL AppendMenu(UINT flags, std::uintptr_t idNew, const std::wstring& text) {
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idNew, text);
  }
  BOOL ModifyMenuString(UINT idOrPos, UINT flags, const std::wstring& text);
  BOOL DeleteMenu(UINT idOrPos, UINT flags);
  // The sub-menu at a position of this menu (owned by this menu), or null.
  SMenu* GetSubMenu(int position);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  std::wstring GetMenuString(UINT idOrPos, UINT flags) const;

  QMenu* GetQMenu() const { return menu_.data(); }

 private:
  explicit SMenu(QMenu* menu, COLORREF disabledColor);
  QAction* FindAction(UINT idOrPos, UINT flags) const;
  void AddItems(QMenu* menu, pugi::xml_node node);
  void ApplyDisabledColor(QMenu* menu, COLORREF color);

  QPointer<QMenu> menu_;
  bool owned_ = true;
  COLORREF disabledColor_;
  std::vector<std::unique_ptr<SMenu>> subMenus_;
};

}  // namespace SOUI
