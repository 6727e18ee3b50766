#pragma once
// The viewer's toolkit classes by layout tag, and the registration step that
// makes them known before the UI package is loaded.
//
// The table lists every class the viewer's layouts may name, in the order
// they are registered. A class that is not built yet has no factory; its row
// waits and gets one when the class lands. Registration never replaces a
// factory, so of two rows with one tag the first wins ("imgcanvas").

#include <memory>
#include <vector>

#include "platform/soui/object_factory.h"

namespace SOUI {
class SApplication;
class SObjectFactoryMgr;
}  // namespace SOUI

namespace LM {

// The footer tool bar's event, fired by its icon downloader.
inline constexpr int kFootbarExtBtnEventId = 10030004;
inline constexpr const wchar_t* kFootbarExtBtnEventName = L"EventUpdateFootbarExtBtn";
// Every toolkit menu is framed with this skin.
inline constexpr const wchar_t* kMenuBorderSkin = L"skin.tray.menu.border";

using ObjectFactoryMaker = std::unique_ptr<SOUI::IObjectFactory> (*)();

template <class T>
std::unique_ptr<SOUI::IObjectFactory> MakeObjectFactory() {
  return std::make_unique<SOUI::TplSObjectFactory<T>>();
}

struct ShellClassRow {
  const wchar_t* tag;
  int kind;  // SOUI::Window or SOUI::Skin
  const wchar_t* baseClass;
  ObjectFactoryMaker make;  // null while the class waits
};

// The rows in registration order.
const std::vector<ShellClassRow>& ShellClassTable();

// Registers the rows that have a factory, in order, replacing nothing.
// Returns how many registrations took.
int RegisterClassTable(SOUI::SObjectFactoryMgr* mgr, const std::vector<ShellClassRow>& rows);

// Start-up's class step: the menu border skin, the table and the footer
// tool bar's event in the notify centre (when one exists).
void RegisterShellClasses(SOUI::SApplication* app);

}  // namespace LM
