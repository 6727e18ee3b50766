#pragma once
// A check box: the check skin ("skin", 8 frames: normal, hover, pushed and
// disabled unchecked, then the same checked) at the left, the text after
// it. A click toggles the check, then fires the command event. "checked"
// sets the initial state.

#include "platform/soui/s_button.h"

namespace SOUI {

class SCheckBox : public SButton {
  SOUI_CLASS_NAME(SCheckBox, SButton, L"check")
 public:
  SCheckBox();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(QRect* rect) override;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnClick() override;
  // The frame of the check skin for the current state.
  int CheckFrame() const;
  QSize CheckSize() const;

  static constexpr int kTextGap = 4;
};

}  // namespace SOUI
