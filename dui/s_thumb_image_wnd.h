#pragma once
// A picture thumbnail that keeps the picture's shape: an image window that
// can centre an icon over its skin background and shows a mask strip along
// its bottom edge while the mouse is over it.
//
// Attributes: "maskskin", "iconskin", "openmask" ("0"/"false" turn hover
// tracking and the strip off) and "maskskin_height" (pixels, 20).

#include "platform/soui/s_image_wnd.h"

namespace SOUI {

class SThumbImageWnd : public SImageWnd {
  SOUI_CLASS_NAME(SThumbImageWnd, SImageWnd, L"thumbimg")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  bool IsHovered() const { return hovered_ != 0; }
  bool IsMaskOpen() const { return openMask_ != 0; }
  int GetMaskHeight() const { return maskHeight_; }
  // Where the content goes: the window's rectangle, narrowed to the
  // content's shape when the aspect is kept; empty when nothing is drawn.
  QRect ContentRect() const;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnMouseHover(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  SAutoRefPtr<SSkinObjBase> maskSkin_;
  SAutoRefPtr<SSkinObjBase> iconSkin_;
  BYTE hovered_ = 0;
  BYTE openMask_ = 1;
  int maskHeight_ = 20;
};

}  // namespace SOUI
