#pragma once
// A picture shown through a mask: "mask" names a picture (resource id or
// "file:" path) stretched over the window, and the picture shows only where
// the mask's channel ("maskChannel": a, r, g or b; alpha by default) is
// strong, as a round avatar through a round mask.

#include <QImage>

#include "platform/soui/s_image_wnd.h"

namespace SOUI {

class SImageMaskWnd : public SImageWnd {
  SOUI_CLASS_NAME(SImageMaskWnd, SImageWnd, L"imageMask")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  void SetMask(const QImage& mask) { mask_ = mask; Invalidate(); }
  const QImage& GetMask() const { return mask_; }
  // The picture at `size` with the mask applied.
  QImage Composite(const QSize& size) const;

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  QImage mask_;
  int channel_ = 3;  // 0 red, 1 green, 2 blue, 3 alpha
};

}  // namespace SOUI
