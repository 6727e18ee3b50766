/*
 * Sets up the image information dialog when it opens. It finds the named controls and gives each
 * its text in the current language, with the same text as its tip. It shows the normal tab with
 * its option checked, binds both tab handlers to the root, and fills them from the record when
 * there is one. Commands from the tab options and buttons switch tabs or end the dialog.
 */
#include "viewer/view/image_info_wnd.h"

#include <string>

#include "common/lang_manager.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_file_info.h"

namespace LM {
namespace {

// A control missing from the layout is skipped, so the dialog still opens without it.
void SetTextAndTip(SOUI::SWindow* control, const wchar_t* key) {
  if (!control) return;
  const std::wstring text = GetLangText(key);
  control->SetWindowText(text);
  control->SetAttribute(L"tip", text, FALSE);
}

}  // namespace

CImageInfoWnd::CImageInfoWnd(const ImageFileInfo* info) : SOUI::SHostDialog(kLayout), info_(info) {}

BOOL CImageInfoWnd::OnInitDialog(HWND, LPARAM) {
  title_ = FindChildByName(L"txt_title");
  closeButton_ = FindChildByName(L"btn_close");
  normalOption_ = FindChildByName(L"option_normal");
  exifOption_ = FindChildByName(L"option_exif");
  okButton_ = FindChildByName(L"btn_ok");
  cancelButton_ = FindChildByName(L"btn_cancel");

  SetTextAndTip(title_, L"IDS_MAINAPP_IMAGEINFO_TITLE");
  SetTextAndTip(normalOption_, L"IDS_MAINAPP_IMAGEINFO_NORMAL");
  SetTextAndTip(exifOption_, L"IDS_MAINAPP_IMAGEINFO_EXIF");
  SetTextAndTip(okButton_, L"IDS_MAINAPP_IMAGEINFO_OK");
  SetTextAndTip(cancelButton_, L"IDS_MAINAPP_IMAGEINFO_CANCEL");
  // The close button keeps its own look and gets only a tip.
  if (closeButton_) closeButton_->SetAttribute(L"tip", GetLangText(L"IDS_MAINAPP_CLOSE"), FALSE);

  normalPanel_ = FindChildByName(L"wnd_normal");
  exifPanel_ = FindChildByName(L"wnd_exif");
  ShowTab(true);
  if (normalOption_) normalOption_->SetCheck(TRUE);

  normalHandler_.Bind(GetRoot());
  exifHandler_.Bind(GetRoot());
  if (info_) {
    normalHandler_.Fill(*info_);
    exifHandler_.Fill(*info_);
  }
  return TRUE;
}

void CImageInfoWnd::ShowTab(bool normal) {
  if (normalPanel_) normalPanel_->SetVisible(normal ? TRUE : FALSE, TRUE);
  if (exifPanel_) exifPanel_->SetVisible(normal ? FALSE : TRUE, TRUE);
}

BOOL CImageInfoWnd::_HandleEvent(SOUI::EventArgs* event) {
  if (event && event->id == SOUI::EVT_CMD) {
    const std::wstring& name = event->nameFrom;
    bool handled = true;
    if (name == L"option_normal") ShowTab(true);
    else if (name == L"option_exif") ShowTab(false);
    else if (name == L"btn_ok" || name == L"btn_close") EndDialog(IDOK);
    else if (name == L"btn_cancel") EndDialog(IDCANCEL);
    else handled = false;
    if (handled) {
      event->handled = true;
      return TRUE;
    }
  }
  // Events the EXIF handler takes stop there and never reach the base dialog.
  if (event && exifHandler_._HandleEvent(event)) return TRUE;
  return SOUI::SHostDialog::_HandleEvent(event);
}

}  // namespace LM
