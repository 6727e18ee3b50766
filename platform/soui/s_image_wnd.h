#pragma once
// Shows a picture or one frame of a skin. "skin" names the skin and
// "iconIndex" its frame; "src" loads a picture (resource id or "file:"
// path); "keepAspect" fits the picture inside without distorting it,
// centred. Its desired size is the picture's or the skin's.

#include <QImage>

#include "platform/soui/s_window.h"

namespace SOUI {

class SImageWnd : public SWindow {
  SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;

  void SetImage(const QImage& image);
  const QImage& GetImage() const { return image_; }
  void SetSkin(SSkinObjBase* skin, int frame = 0);
  int GetIconIndex() const { return frame_; }
  void SetIcon(int frame);

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  QImage image_;
  int frame_ = 0;
  bool keepAspect_ = false;
};

}  // namespace SOUI
