#pragma once
// An image button with an icon skin on its left and the text after it;
// instead of its background skin it can fill state colours.
//
// Attributes: "iconSkin", "icon-x", "icon-y" (negative: centred across the
// height and twice that from the left, placed once on first use), "text-x"
// (the text's left edge from the button's, else just after the icon),
// "text-y", "colorHorverBkgnd" and "colorSelBkgnd" (hover and check fills;
// the invalid colour means none), "drawColorBkgnd" (fill instead of the
// background skin). Without a background skin the button draws nothing.

#include <string>

#include "platform/soui/s_image_button.h"

namespace SOUI {

class SIconButton : public SImageButton {
  SOUI_CLASS_NAME(SIconButton, SImageButton, L"iconbtn")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  void GetTextRect(QRect* rect) override;

  // The icon's rectangle in host coordinates (empty without an icon).
  QRect IconRect();
  SSkinObjBase* GetIconSkin() const { return icon_.get(); }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  virtual void DrawButton(SRenderTarget* rt);
  virtual void DrawColorBkgnd(const QRect& rect, SRenderTarget* rt);
  // A colour attribute: empty text is refused.
  static HRESULT ReadColor(const std::wstring& value, COLORREF* color);

  SAutoRefPtr<SSkinObjBase> icon_;
  int iconX_ = -1;
  int iconY_ = -1;
  int textX_ = -1;
  int textY_ = -1;
  COLORREF hoverColor_ = 0xFFFFFFFF;
  COLORREF checkColor_ = 0xFFFFFFFF;
  bool drawColorBkgnd_ = false;
};

}  // namespace SOUI
