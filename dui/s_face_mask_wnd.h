#pragma once
// An image window with a mark drawn over its picture that reports hovering
// with the face events. No layout registers it; code may make it.
// Attribute: "markSkin".

#include <string>

#include "dui/user_face_wnd.h"
#include "platform/soui/s_image_wnd.h"

namespace SOUI {

class SFaceMaskWnd : public SImageWnd {
  SOUI_CLASS_NAME(SFaceMaskWnd, SImageWnd, L"faceMask")
 public:
  SFaceMaskWnd();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnMouseHover(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  SAutoRefPtr<SSkinObjBase> mark_;
};

}  // namespace SOUI
