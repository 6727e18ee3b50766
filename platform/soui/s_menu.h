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
// sub-menus too; an item given a sub-menu at run time keeps its id. Item
// attributes "enable", "check" and "colorTextDisable" can be set by id
// after loading, as the layout sets them. The border skin named by
// CMenuWndHook::InstallHook frames every menu.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <pugixml.hpp>

#include "platform/soui/attr_values.h"
#include "platform/win/ui/window_messages.h"

class QAction;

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

  // Tests: while set, TrackPopupMenu shows nothing and takes the id the
  // picker returns for the menu (0 as a dismissal); empty restores the popup.
  using Picker = std::function<UINT(SMenu& menu)>;
  static void SetPickerForTesting(Picker picker);

  // "enable"/"disable" and "check" ("1" or "0") and "colorTextDisable" (the
  // item's text colour while disabled) of the item with that id, in the
  // sub-menus too. FALSE for an unknown item or attribute.
  BOOL SetItemAttribute(UINT id, const std::wstring& name, const std::wstring& value);
  // The attribute as set or as the item stands ("1"/"0"); empty when unknown.
  std::wstring GetItemAttribute(UINT id, const std::wstring& name) const;
  // The sub-menu opened by the item with that id, made empty and attached
  // when the item has none yet; null for an unknown id. Owned by this menu.
  SMenu* ItemSubMenu(UINT id);
  // Appends an item whose text is shown exactly as given: no string
  // reference is resolved and "&" marks no shortcut.
  BOOL AppendPlainItem(UINT id, const std::wstring& text);
  // Removes every item of this menu.
  void RemoveAllItems();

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
  SMenu* HolderOf(QMenu* menu);
  void AddItems(QMenu* menu, pugi::xml_node node);
  void ApplyDisabledColor(QMenu* menu, COLORREF color);

  QPointer<QMenu> menu_;
  bool owned_ = true;
  COLORREF disabledColor_;
  std::vector<std::unique_ptr<SMenu>> subMenus_;
};

}  // namespace SOUI
