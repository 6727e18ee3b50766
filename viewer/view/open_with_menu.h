#pragma once
// The open-with part of the image view's context menu: the programs offered
// for the shown picture's extension and the sub-menu items that stand for
// them. The items are made one by one through the menu's own calls, so any
// program name is shown as it is and the menu always holds exactly the
// entries the id map names. The list only depends on the extension (and on
// the programs installed, read again each time the menu opens): the picture
// a program opens is the one on screen when the item is chosen, handed to
// Run. UI thread only.

#include <functional>
#include <map>
#include <string>

#include "formats/open_with.h"

namespace SOUI {
class SMenu;
}

namespace LM {

class COpenWithMenu {
 public:
  // The item whose sub-menu lists the programs; its ids start at ten times it.
  static constexpr int kOpenWithItem = 17;
  static constexpr int kFirstId = kOpenWithItem * 10;

  using Collector = std::function<void(const std::wstring& path, const std::wstring& extension,
                                       OpenWith::ProgramList& list)>;

  // Without a collector, the desktop's programs (OpenWith::CollectPrograms).
  explicit COpenWithMenu(Collector collector = {});

  // Keeps the list while the extension is the one it was built for (exact
  // comparison: ".JPG" is not ".jpg"); otherwise collects the programs for
  // path and extension and rebuilds the sub-menu of item 17 from kFirstId.
  // True when it rebuilt.
  bool Update(SOUI::SMenu* menu, const std::wstring& path, const std::wstring& extension);
  // Collects the programs again whatever the extension (programs installed
  // or removed while the viewer runs); the sub-menu is rebuilt only when
  // the list differs. True when it rebuilt.
  bool Refresh(SOUI::SMenu* menu, const std::wstring& path, const std::wstring& extension);

  // The entry an item id stands for; null for any other id.
  const OpenWith::ProgramEntry* EntryOf(int id) const;
  // The entry that opens the desktop's chooser (the list's last); null
  // before the first build.
  const OpenWith::ProgramEntry* ChooserEntry() const;
  // Gives the chooser entry the current language's text, in the list and
  // in the sub-menu (menu may be null).
  void SetTexts(SOUI::SMenu* menu);
  // Starts the entry's program on picture, or shows the chooser for the
  // chooser entry, modal over owner. True when a program was started; an
  // empty picture starts nothing. `launch` as OpenWith::ShowOpenAsDialog
  // gives it: the reason when a program was asked to start and did not.
  bool Run(const OpenWith::ProgramEntry& entry, const std::wstring& picture, HWND owner,
           win::shell::LaunchResult* launch = nullptr) const;

  const std::wstring& Extension() const { return extension_; }
  const std::map<int, const OpenWith::ProgramEntry*>& Ids() const { return ids_; }

 private:
  // Makes `programs` the list and the sub-menu of item 17 its items.
  void Take(SOUI::SMenu* menu, OpenWith::ProgramList programs, const std::wstring& extension);

  Collector collector_;
  OpenWith::ProgramList programs_;
  std::map<int, const OpenWith::ProgramEntry*> ids_;
  std::wstring extension_;
};

}  // namespace LM
