#pragma once
// A window that shows one chosen state image of an icon skin at its corner.
// Attributes: "iconSkin" (repaints), "fileImage" (the image; negative is 0,
// past the skin's last it shows the last).

#include <string>

#include "platform/soui/s_window.h"

namespace SOUI {

class SIconBar : public SWindow {
  SOUI_CLASS_NAME(SIconBar, SWindow, L"iconbar")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  void SetIconIndex(int index);
  // The state image drawn.
  int DrawnIndex() const;

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  SAutoRefPtr<SSkinObjBase> icon_;
  int index_ = 0;
  QPoint offset_{0, 0};
};

}  // namespace SOUI
