#pragma once
// Shows a picture or one frame of a skin. "skin" names the skin and
// "iconIndex" its frame; "src" loads a picture (resource id or "file:"
// path); "keepAspect" fits the picture inside without distorting it,
// centred. Its desired size is the picture's or the skin's. Code may set
// how the picture fills its rectangle (draw mode) and how smoothly it is
// scaled (filter level, 0 none).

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

  enum DrawMode { kStretch = 0, kNatural = 1, kTile = 2 };
  void SetDrawMode(int mode);
  int GetDrawMode() const { return drawMode_; }
  void SetFilterLevel(int level);
  int GetFilterLevel() const { return filterLevel_; }
  bool IsKeepAspect() const { return keepAspect_; }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  // The whole picture into `dest` in the draw mode, filter level and alpha.
  void DrawImage(SRenderTarget* rt, const QRect& dest, BYTE alpha);

 private:
  QImage image_;
  int frame_ = 0;
  bool keepAspect_ = false;
  int drawMode_ = kStretch;
  int filterLevel_ = 1;
};

}  // namespace SOUI
