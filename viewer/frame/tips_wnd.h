#pragma once
// A short message over the picture, such as the end-of-folder notice or the
// reason a picture cannot be shown. The popup fits its text: it widens from
// its start size up to the view's width (less a margin), then breaks the
// text into lines and grows in height, so no reason is ever cut off. It
// stays centred horizontally with its top at the view's vertical middle.

#include "viewer/frame/text_popup_wnd.h"

namespace LM {

class CTipsWnd : public CTextPopupWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_TIPS_WND";
  static constexpr const wchar_t* kTextControl = L"txt_tips";
  // Kept free on each side of the popup inside the view.
  static constexpr int kViewMargin = 20;
  // The text control's inset in the layout, on each side.
  static constexpr int kTextInsetX = 8;
  static constexpr int kTextInsetY = 6;

  CTipsWnd(IPreviewHost* mainWnd, CImagePreviewView* view);

  void SetPopupText(const std::wstring& text) override;
  void PlaceInView(const RECT& viewRect) override;

  // The popup's size for its text in a view `viewWidth` pixels wide.
  QSize FittedSize(int viewWidth) const;

 private:
  void Fit();
  int ViewWidth() const;

  RECT viewRect_{};
  bool placed_ = false;
};

}  // namespace LM
