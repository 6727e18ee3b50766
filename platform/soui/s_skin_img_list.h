#pragma once
// An image holding N state frames side by side ("vertical" stacks them).
// A state without a frame of its own draws frame 0.

#include <QImage>

#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinImgList : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
 public:
  QSize GetSkinSize() const override;
  int GetStates() const override { return states_; }

  void SetImage(const QImage& image);
  // The picture as drawn (tinted while colourized).
  const QImage& GetImage() const { return image_; }
  void OnColorize(COLORREF color) override;
  // The part of the image that holds the frame of the state.
  QRect FrameRect(int state) const;

  // "src" (resource id, default type IMG, or "file:" path), "states",
  // "vertical", "tile" (tile instead of stretching), "smooth".
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;
  bool tile() const { return tile_; }

 private:
  QImage original_;
  QImage image_;
  COLORREF colorize_ = 0;
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
  bool smooth_ = true;
};

}  // namespace SOUI
