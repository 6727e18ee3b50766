/*
 * Stores an outside picture cut into equal state images. It paints the slice for the button's
 * current state over the base image button, either at natural size or fitted to the client area,
 * then paints a red-dot skin. The first slice also gives the desired size. Other attributes go to
 * the base button.
 */
#include "dui/s_external_img_btn.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SExternalImgBtn::SetAttribute(const std::wstring& name, const std::wstring& value,
                                      BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  // Layout values divide the picture: a strip cannot have fewer than one image.
  if (key == L"states") states_ = std::max(1, IntFromString(value, 1));
  else if (key == L"vertical") vertical_ = BoolFromString(value);
  else if (key == L"tile") tile_ = BoolFromString(value);
  else if (key == L"autofit") autofit_ = BoolFromString(value);
  else if (key == L"text-x") textX_ = IntFromString(value, -1);
  else if (key == L"text-y") textY_ = IntFromString(value, -1);
  else if (key == L"externalimg") externalImg_ = IntFromString(value) != 0;
  else if (key == L"redskin") redSkin_.Reset(GetSkinByName(value));
  else if (key == L"redicon-x") redX_ = IntFromString(value);
  else if (key == L"redicon-y") redY_ = IntFromString(value);
  else if (key == L"displayreddot") displayRedDot_ = BoolFromString(value);
  else return SImageButton::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_FALSE);
}

void SExternalImgBtn::SetImage(const QImage& image, int filterLevel) {
  // The picture is replaced only when its cache key or null state differs. Relayout and repaint
  // are requested either way.
  if (image_.cacheKey() != image.cacheKey() || image_.isNull() != image.isNull()) image_ = image;
  filterLevel_ = filterLevel;
  RequestRelayout();
  Invalidate();
}

void SExternalImgBtn::SetImageFile(const std::wstring& path, int filterLevel) {
  QImage image = SApplication::LoadImageById(L"file:" + path, GetScale());
  // A file that gives no picture is ignored, and the current picture is kept.
  if (image.isNull()) return;
  SetImage(image, filterLevel);
}

QRect SExternalImgBtn::StateSource(int index) const {
  if (image_.isNull()) return {};
  const int last = states_ - 1;
  // States past the strip are clamped: with 3 states, index 5 gives 2 and -1 gives 0.
  const int i = std::clamp(index, 0, last);
  if (vertical_) {
    // Integer division drops leftover pixels. For example, a 100-pixel-tall picture with 3 states
    // gives 33-pixel slices at 0, 33 and 66, and the last row is unused.
    const int h = image_.height() / states_;
    return QRect(0, i * h, image_.width(), h);
  }
  const int w = image_.width() / states_;
  return QRect(i * w, 0, w, image_.height());
}

QSize SExternalImgBtn::GetDesiredSize(int parentWidth, int parentHeight) {
  if (image_.isNull()) return QSize(0, 0);
  const QSize size = StateSource(0).size();
  // A picture smaller than its state count yields an empty slice, and the base button's size is
  // used instead.
  if (size.width() == 0 || size.height() == 0)
    return SImageButton::GetDesiredSize(parentWidth, parentHeight);
  return size;
}

void SExternalImgBtn::GetTextRect(QRect* rect) {
  SImageButton::GetTextRect(rect);
  // Only positive offsets apply: text-x trims the left edge, and text-y moves the whole rectangle
  // down.
  if (textX_ > 0) rect->setLeft(rect->left() + textX_);
  if (textY_ > 0) rect->translate(0, textY_);
}

void SExternalImgBtn::OnPaint(SRenderTarget* rt) {
  SImageButton::OnPaint(rt);
  if (image_.isNull() || !externalImg_) return;
  const QRect client = GetClientRect();
  const QRect source = StateSource(GetStateIndex());
  // Any positive filter level turns on smooth scaling.
  const bool smooth = filterLevel_ > 0;
  if (!autofit_) {
    // Without autofit, the slice is drawn at its own size from the client's top-left corner.
    rt->DrawBitmap(QRect(client.topLeft(), source.size()), image_, source, 255,
                   SRenderTarget::Expand::Stretch, smooth);
  } else {
    rt->DrawBitmap(client, image_, source, 255,
                   tile_ ? SRenderTarget::Expand::Tile : SRenderTarget::Expand::Stretch, smooth);
  }
  if (redSkin_ && displayRedDot_) {
    // The skin size is scaled by the window scale in percent.
    const QSize dot = redSkin_->GetSkinSize() * GetScale() / 100;
    // Negative dot positions are worked out from this paint's client height and then stored, so
    // later paints keep them. For example, height 30 and a 10-pixel dot give y 10 and x 20.
    if (redY_ < 0) redY_ = (client.height() - dot.height()) / 2;
    if (redX_ < 0) redX_ = 2 * redY_;
    redSkin_->Draw(rt, QRect(client.topLeft() + QPoint(redX_, redY_), dot), 0);
  }
}

}  // namespace SOUI
