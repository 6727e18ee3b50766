#pragma once
// The image view's right-button menu: the layout with its twenty commands,
// the wallpaper sub-menu and the open-with sub-menu, their language texts,
// the fit item's enabled state and the check marks of the zoom lock and the
// wheel mode. The view decides what a chosen id does. UI thread only.

#include <memory>
#include <string>

#include "platform/soui/s_menu_ex.h"
#include "platform/win/win_types.h"
#include "viewer/view/open_with_menu.h"

namespace LM {

class CPreviewContextMenu {
 public:
  enum ItemId : int {
    kFitView = 1,
    kActualSize = 2,
    kLockZoom = 3,
    kFullScreen = 4,
    kSlideShow = 5,
    kOpenImage = 6,
    kSaveAs = 7,
    kPrint = 8,
    kWheelSteps = 9,
    kWheelZooms = 10,
    kScreenCapture = 11,
    kCopy = 12,
    kDelete = 13,
    kResize = 14,
    kCrop = 15,
    kWallpaper = 16,
    kWallpaperCentred = 160,
    kWallpaperTiled = 161,
    kWallpaperStretched = 162,
    kOpenWith = COpenWithMenu::kOpenWithItem,
    kShowInFolder = 18,
    kImageInfo = 19,
    kSettings = 20,
  };
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_MENU_RIGHT_POP";
  static constexpr const wchar_t* kFitDisabledColour = L"#969696";

  explicit CPreviewContextMenu(COpenWithMenu::Collector collector = {});

  // Loads the layout the first time; true once it is loaded.
  bool Load();
  bool IsLoaded() const { return loaded_; }
  // The language texts of every item the layout has.
  void SetTexts();
  // Item 1 enabled only while a fit would change the picture (`canFit`:
  // zoomed away from its fit, or larger than its view); the check marks of
  // 9 and 10 for wheel mode 1 or 2 (any other mode leaves them). Without
  // `pixelsReady` (the picture still decoding) the items that need its
  // pixels are disabled: actual size, save as, print, copy and crop.
  void UpdateStates(bool canFit, int wheelMode, bool pixelsReady = true);
  // Item 3's check mark: the zoom is locked.
  void SetLockZoomCheck(bool locked);
  // Shows the menu at the screen point; the chosen id, 0 when dismissed.
  int Track(int x, int y, HWND owner);

  COpenWithMenu& OpenWithList() { return openWith_; }
  SOUI::SMenuEx& Menu() { return menu_; }

 private:
  SOUI::SMenuEx menu_;
  bool loaded_ = false;
  COpenWithMenu openWith_;
};

}  // namespace LM
