#pragma once
// A check box whose check skin fills the whole control (frames: normal,
// hover, pushed or checked), with an extra icon and a movable text.
//
// Attributes: "iconSkin" and "iconPos" ("x,y" from the client corner; both
// repaint), "textOffset" ("x,y", positive values move the text).

#include <string>

#include "platform/soui/s_check_box.h"

namespace SOUI {

class SCheckBox2 : public SCheckBox {
  SOUI_CLASS_NAME(SCheckBox2, SCheckBox, L"checkbox2")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(QRect* rect) override;

  QPoint GetIconPos() const { return iconPos_; }
  // 2 pushed or checked, else 1 hovered, else 0.
  int ThreeStateIndex() const;

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  SAutoRefPtr<SSkinObjBase> icon_;
  QPoint iconPos_{0, 0};
  QPoint textOffset_{0, 0};
};

}  // namespace SOUI
