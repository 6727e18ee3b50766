#pragma once
// The About dialog: product picture, title, version, copyright, further
// text, the link to the home page and a close button.

#include <string>

#include "platform/soui/s_host_dialog.h"
#include "platform/win/win_types.h"

namespace LM {

class CAboutDlg : public SOUI::SHostDialog {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_ABOUT_DLG";
  static constexpr const wchar_t* kVersion = L"1.0.1.2003";
  // The picture's skin: the Chinese banner, or the English one for every
  // other language.
  static constexpr const wchar_t* kChineseSkin = L"skin.about_1";
  static constexpr const wchar_t* kOtherSkin = L"skin.about_1.en";

  CAboutDlg();

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

  // The skin for the language setting's value.
  static const wchar_t* SkinForLanguage(const std::wstring& language);

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  void ApplyTexts();

  SOUI::SWindow* picture_ = nullptr;
  SOUI::SWindow* title_ = nullptr;
  SOUI::SWindow* closeButton_ = nullptr;
  SOUI::SWindow* version_ = nullptr;
  SOUI::SWindow* copyright_ = nullptr;
  SOUI::SWindow* more_ = nullptr;
  SOUI::SWindow* link_ = nullptr;
  std::wstring homeUrl_;
};

// Shows the About dialog modally over owner; the dialog's end code.
int ShowAboutDialog(HWND owner);

}  // namespace LM
