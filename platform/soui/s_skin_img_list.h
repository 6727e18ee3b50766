#pragma once
// An image holding N state frames side by side ("vertical" stacks them).
// A state without a frame of its own draws frame 0.
//
// When the package holds a "@2x" picture beside "src", it is drawn instead
// on a target with a device pixel ratio above 1 or when the skin's "scale"
// is above 100, so the skin stays crisp at 200 %; sizes stay those of the
// plain picture.

#include <QImage>

#include <string>

#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinImgList : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
 public:
  QSize GetSkinSize() const override;
  int GetStates() const override { return states_; }

  // `hiDpi` is the optional double-size picture (device pixel ratio 2).
  void SetImage(const QImage& image, const QImage& hiDpi = QImage());
  // The plain picture as drawn (tinted while colourized).
  const QImage& GetImage() const { return image_; }
  // The picture drawn on `rt`: the double-size one where it is sharper.
  // A "src" twin is decoded here, the first time a target asks for it.
  const QImage& ImageFor(SRenderTarget* rt) const;
  void OnColorize(COLORREF color) override;
  // The part of the plain image that holds the frame of the state.
  QRect FrameRect(int state) const;
  // The same frame in `image`'s own pixels.
  QRect FrameRectIn(const QImage& image, int state) const;

  // "src" (resource id, default type IMG, or "file:" path), "states",
  // "vertical", "tile" (tile instead of stretching), "smooth".
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;
  bool tile() const { return tile_; }

 private:
  void LoadHiDpiTwin() const;

  QImage original_;
  QImage image_;
  // The double-size twin waits for a target that needs it: most screens
  // never do, and it is four times the plain picture.
  mutable QImage originalHiDpi_;
  mutable QImage imageHiDpi_;
  mutable std::wstring hiDpiSource_;
  COLORREF colorize_ = 0;
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
  bool smooth_ = true;
};

}  // namespace SOUI
