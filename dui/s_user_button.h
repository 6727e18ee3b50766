#pragma once
// The signed-in user's button: an icon button with a drop-down arrow after
// the text and a fixed user colour that fills it in every state.
//
// Attributes, beside the icon button's: "iconDropSkin", "icondrop-x",
// "icondrop-y" (negative: centred across the text area and twice that from
// its right edge, placed once), "colorUserBkgnd". It fills colours by
// default and has no hover or check colour.

#include <string>

#include "dui/s_icon_button.h"

namespace SOUI {

class SUserButton : public SIconButton {
  SOUI_CLASS_NAME(SUserButton, SIconButton, L"userbtn")
 public:
  SUserButton();

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  void GetTextRect(QRect* rect) override;

  // kind 1 (account), 2 or 3 (the two other sign-in services) dress the
  // button for a signed-in user; any other kind sets only size and tip.
  void SetUser(int kind, const std::wstring& name);
  void SetDefaultSize();

  QRect DropRect();

 protected:
  void DrawButton(SRenderTarget* rt) override;
  void DrawColorBkgnd(const QRect& rect, SRenderTarget* rt) override;

 private:
  SAutoRefPtr<SSkinObjBase> drop_;
  int dropX_ = -1;
  int dropY_ = -1;
  COLORREF userColor_ = CR_INVALID;
};

}  // namespace SOUI
