#pragma once
// A radio button drawn as a picture button: its skin fills the whole window
// (frames as a check box's: four unchecked states, then four checked), an
// optional "iconSkin" sits centred "iconOffset" pixels above the middle, and
// the text is centred below the icon or in the middle without one.

#include "platform/soui/s_radio_box.h"

namespace SOUI {

class SRadioBox2 : public SRadioBox {
  SOUI_CLASS_NAME(SRadioBox2, SRadioBox, L"radio2")
 public:
  SRadioBox2();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(QRect* rect) override;

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  SAutoRefPtr<SSkinObjBase> icon_;
  int iconOffset_ = 0;
};

}  // namespace SOUI
