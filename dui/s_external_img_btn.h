#pragma once
// A button that draws an outside picture (a strip of state images) over the
// toolkit button's own painting, with a red-dot badge and movable text.
//
// Attributes: "states" (state images in the strip, below 1 counts as 1),
// "vertical", "tile", "autofit" (on: stretch or tile over the button, off:
// natural size), "text-x", "text-y", "externalImg" (off: plain button, no
// picture and no dot), "redSkin", "redicon-x", "redicon-y" (negative:
// centred across the height and twice that from the left, kept from the
// first paint on), "displayRedDot".

#include <string>

#include <QImage>

#include "platform/soui/s_image_button.h"

namespace SOUI {

class SExternalImgBtn : public SImageButton {
  SOUI_CLASS_NAME(SExternalImgBtn, SImageButton, L"extimgbtn")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(QRect* rect) override;

  // A null picture clears it; the layout is asked again.
  void SetImage(const QImage& image, int filterLevel = 0);
  // Leaves the button as it was when the file gives no picture.
  void SetImageFile(const std::wstring& path, int filterLevel = 0);
  const QImage& GetImage() const { return image_; }

  int GetStates() const { return states_; }
  bool IsExternalImageOn() const { return externalImg_; }
  bool IsRedDotOn() const { return displayRedDot_; }
  // Where the dot was last drawn, from the button's corner (-1 before).
  QPoint GetRedDotOffset() const { return {redX_, redY_}; }
  // The source rectangle of state image `index` in the picture; an index
  // past the strip gives its last image.
  QRect StateSource(int index) const;

 protected:
  void OnPaint(SRenderTarget* rt) override;

 private:
  QImage image_;
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
  bool autofit_ = true;
  int filterLevel_ = 0;
  int textX_ = -1;
  int textY_ = -1;
  bool externalImg_ = true;
  SAutoRefPtr<SSkinObjBase> redSkin_;
  int redX_ = 0;
  int redY_ = 0;
  bool displayRedDot_ = false;
};

}  // namespace SOUI
