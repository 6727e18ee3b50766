#pragma once
// A progress bar: "min", "max" (0 and 100 by default) and "value";
// "vertical" fills from the bottom. "bkgndSkin" and "posSkin" draw the track
// and the filled part; without them "colorBkgnd" and "colorPos" do.
// "showPercent" writes the percentage in the middle.

#include "platform/soui/s_window.h"

namespace SOUI {

class SProgress : public SWindow {
  SOUI_CLASS_NAME(SProgress, SWindow, L"progress")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  BOOL SetRange(int minimum, int maximum);
  void GetRange(int* minimum, int* maximum) const;
  // Clamped into the range; returns the value taken.
  int SetValue(int value);
  int GetValue() const { return value_; }
  bool IsVertical() const { return vertical_; }
  // The filled part, in host coordinates.
  QRect GetPosRect() const;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  int min_ = 0, max_ = 100, value_ = 0;
  bool vertical_ = false;

 private:
  SAutoRefPtr<SSkinObjBase> bkgndSkin_, posSkin_;
  COLORREF posColor_ = RGBA(48, 128, 224, 255);
  bool showPercent_ = false;
};

}  // namespace SOUI
