/*
 * Wraps one menu loaded from the layout at most once. A table maps item ids to language keys,
 * which SetTexts applies. UpdateStates sets the enabled states and the wheel check marks, and
 * Track shows the menu and returns the chosen id. The open-with sub-menu's list and its chooser
 * text are left to COpenWithMenu.
 */
#include "viewer/view/preview_context_menu.h"

#include <utility>

#include "common/lang_manager.h"

namespace LM {
namespace {

struct ItemText {
  int id;
  const wchar_t* key;
};

// An id with no row here keeps the layout's own text; the wallpaper sub-items and the open-with
// item are translated here too.
constexpr ItemText kTexts[] = {
    {CPreviewContextMenu::kFitView, L"IDS_MAINAPP_RIGHTMENU_FITVIEW"},
    {CPreviewContextMenu::kActualSize, L"IDS_MAINAPP_RIGHTMENU_ACTUALSIZE"},
    {CPreviewContextMenu::kLockZoom, L"IDS_MAINAPP_RIGHTMENU_LOCKRATE"},
    {CPreviewContextMenu::kFullScreen, L"IDS_MAINAPP_RIGHTMENU_FULLSCREEN"},
    {CPreviewContextMenu::kSlideShow, L"IDS_MAINAPP_RIGHTMENU_SLIDERPLAY"},
    {CPreviewContextMenu::kOpenImage, L"IDS_MAINAPP_RIGHTMENU_OPENIMAGE"},
    {CPreviewContextMenu::kSaveAs, L"IDS_MAINAPP_RIGHTMENU_ASSAVEIMAGE"},
    {CPreviewContextMenu::kPrint, L"IDS_MAINAPP_RIGHTMENU_PRINTIMAGE"},
    {CPreviewContextMenu::kWheelSteps, L"IDS_MAINAPP_RIGHTMENU_MOUSEWHEELNEXT"},
    {CPreviewContextMenu::kWheelZooms, L"IDS_MAINAPP_RIGHTMENU_MOUSEWHEELZOOM"},
    {CPreviewContextMenu::kScreenCapture, L"IDS_MAINAPP_RIGHTMENU_CUT"},
    {CPreviewContextMenu::kCopy, L"IDS_MAINAPP_RIGHTMENU_COPY"},
    {CPreviewContextMenu::kDelete, L"IDS_MAINAPP_RIGHTMENU_DELETE"},
    {CPreviewContextMenu::kResize, L"IDS_MAINAPP_RIGHTMENU_MODIFYSIZE"},
    {CPreviewContextMenu::kCrop, L"IDS_MAINAPP_RIGHTMENU_CROP"},
    {CPreviewContextMenu::kWallpaper, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER"},
    {CPreviewContextMenu::kWallpaperCentred, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_CENTER"},
    {CPreviewContextMenu::kWallpaperTiled, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_TITLE"},
    {CPreviewContextMenu::kWallpaperStretched, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_STRETCHING"},
    {CPreviewContextMenu::kOpenWith, L"IDS_MAINAPP_RIGHTMENU_OPENWAYS"},
    {CPreviewContextMenu::kShowInFolder, L"IDS_MAINAPP_RIGHTMENU_OPENFILEDIR"},
    {CPreviewContextMenu::kImageInfo, L"IDS_MAINAPP_RIGHTMENU_IMAGEINFO"},
    {CPreviewContextMenu::kSettings, L"IDS_MAINAPP_RIGHTMENU_SETTINGDLG"},
};

}  // namespace

// An empty collector makes the open-with list use its default collector.
CPreviewContextMenu::CPreviewContextMenu(COpenWithMenu::Collector collector)
    : openWith_(std::move(collector)) {}

bool CPreviewContextMenu::Load() {
  // A failed load leaves `loaded_` false, so the next call tries again.
  if (!loaded_) loaded_ = menu_.LoadMenu(kLayout) != FALSE;
  return loaded_;
}

void CPreviewContextMenu::SetTexts() {
  if (!loaded_) return;
  for (const ItemText& item : kTexts)
    menu_.ModifyMenuString(static_cast<UINT>(item.id), MF_BYCOMMAND, GetLangText(item.key));
  openWith_.SetTexts(&menu_);
}

void CPreviewContextMenu::UpdateStates(bool canFit, int wheelMode, bool pixelsReady) {
  if (!loaded_) return;
  // A disabled item also gets the grey text colour.
  const auto enable = [this](int id, bool on) {
    menu_.SetItemAttribute(id, L"enable", on ? L"1" : L"0");
    if (!on) menu_.SetItemAttribute(id, L"colorTextDisable", kFitDisabledColour);
  };
  // For example canFit true while still decoding (pixelsReady false) leaves item 1 disabled.
  enable(kFitView, canFit && pixelsReady);
  for (const int id : {kActualSize, kSaveAs, kPrint, kCopy, kCrop}) enable(id, pixelsReady);
  // Both wheel items must already carry a check attribute in the layout; otherwise their marks are
  // left alone.
  const bool both = !menu_.GetItemAttribute(kWheelSteps, L"check").empty() &&
                    !menu_.GetItemAttribute(kWheelZooms, L"check").empty();
  if (!both) return;
  // Mode 1 checks 9 and clears 10, mode 2 the reverse; any other mode changes neither.
  if (wheelMode == 1 || wheelMode == 2) {
    menu_.SetItemAttribute(kWheelSteps, L"check", wheelMode == 1 ? L"1" : L"0");
    menu_.SetItemAttribute(kWheelZooms, L"check", wheelMode == 2 ? L"1" : L"0");
  }
}

void CPreviewContextMenu::SetLockZoomCheck(bool locked) {
  if (loaded_) menu_.SetItemAttribute(kLockZoom, L"check", locked ? L"1" : L"0");
}

int CPreviewContextMenu::Track(int x, int y, HWND owner) {
  if (!Load()) return 0;
  // TPM_RETURNCMD makes the call return the chosen id, 0 when dismissed, instead of sending a
  // command message to owner.
  return static_cast<int>(menu_.TrackPopupMenu(TPM_RETURNCMD, x, y, owner));
}

}  // namespace LM
