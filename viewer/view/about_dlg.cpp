#include "viewer/view/about_dlg.h"

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "common/web_pages.h"
#include "platform/win/ui/window_messages.h"

namespace LM {

CAboutDlg::CAboutDlg() : SOUI::SHostDialog(kLayout) {}

const wchar_t* CAboutDlg::SkinForLanguage(const std::wstring& language) {
  return language == L"Chinese" ? kChineseSkin : kOtherSkin;
}

BOOL CAboutDlg::OnInitDialog(HWND, LPARAM) {
  picture_ = FindChildByName(L"img_about1");
  title_ = FindChildByName(L"txt_title");
  closeButton_ = FindChildByName(L"btn_close");
  version_ = FindChildByName(L"txt_version");
  copyright_ = FindChildByName(L"txt_copyright");
  more_ = FindChildByName(L"txt_more");
  link_ = FindChildByName(L"lnk_url");

  if (picture_) {
    const std::wstring language = CUserConfig::GetInstance()->GetSelectLangType();
    picture_->SetAttribute(L"skin", SkinForLanguage(language), FALSE);
  }
  homeUrl_ = HomeUrl();
  ApplyTexts();
  return TRUE;
}

void CAboutDlg::ApplyTexts() {
  if (title_) title_->SetWindowText(GetLangText(L"IDS_MAINAPP_ABOUTTITLE"));
  if (closeButton_) closeButton_->SetAttribute(L"tip", GetLangText(L"IDS_MAINAPP_CLOSE"), FALSE);
  if (version_) {
    version_->SetWindowText(GetLangText(L"IDS_MAINAPP_APPTITLE") + L" V" + kVersion);
  }
  if (copyright_) copyright_->SetWindowText(GetLangText(L"IDS_MAINAPP_ABOUTT_TXTCOPYRIGHT"));
  // A page that cannot be opened is not offered, nor the line pointing to it.
  const bool offerPage = IsWebAddress(homeUrl_);
  if (more_) {
    more_->SetWindowText(GetLangText(L"IDS_MAINAPP_ABOUTT_TXTMORE"));
    more_->SetVisible(offerPage ? TRUE : FALSE, TRUE);
  }
  if (link_) {
    // The address is shown but not given to the link as its target: a click
    // comes here as a command and opens it through OpenWebPage, which takes
    // web addresses only.
    if (offerPage) {
      link_->SetWindowText(homeUrl_);
      link_->SetAttribute(L"tip", homeUrl_, FALSE);
    }
    link_->SetVisible(offerPage ? TRUE : FALSE, TRUE);
  }
}

BOOL CAboutDlg::_HandleEvent(SOUI::EventArgs* event) {
  if (event && event->id == SOUI::EVT_CMD) {
    if (event->nameFrom == L"btn_close") {
      EndDialog(IDCANCEL);
      event->handled = true;
      return TRUE;
    }
    if (event->nameFrom == L"lnk_url") {
      if (IsWebAddress(homeUrl_)) OpenWebPage(homeUrl_);
      event->handled = true;
      return TRUE;
    }
  }
  return SOUI::SHostDialog::_HandleEvent(event);
}

int ShowAboutDialog(HWND owner) {
  CAboutDlg dialog;
  return static_cast<int>(dialog.DoModal(owner));
}

}  // namespace LM
