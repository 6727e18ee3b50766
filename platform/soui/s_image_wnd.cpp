/*
 * Shows either a loaded picture or one frame of the background skin; the picture wins when both
 * are set. SetAttribute and the setters store the picture, frame, aspect flag, draw mode and
 * filter level, and each setter repaints. OnPaint fits the picture's rectangle, then hands it to
 * DrawImage. Sizes use the picture's device-independent size, so a picture loaded for a high pixel
 * ratio still lays out at its logical size.
 */
#include "platform/soui/s_image_wnd.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SImageWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"src") {
    // The target scale: the screen's pixel ratio or the toolkit's own scale.
    int scale = std::max(GetScale(), static_cast<int>(devicePixelRatioF() * 100));
    // At toolkit scale 100 on a screen with pixel ratio 1.5, the picture is requested at 150. A
    // failed load keeps the current picture.
    QImage image = SApplication::LoadImageById(TrimBlanks(value), scale);
    if (!image.isNull()) image_ = image;
  } else if (key == L"iconindex") {
    // Negative frame indexes clamp to 0.
    frame_ = std::max(0, IntFromString(value));
  } else if (key == L"keepaspect") {
    keepAspect_ = BoolFromString(value);
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

QSize SImageWnd::GetDesiredSize(int parentWidth, int parentHeight) {
  if (!image_.isNull()) return image_.deviceIndependentSize().toSize() * GetScale() / 100;
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SImageWnd::SetImage(const QImage& image) {
  image_ = image;
  Invalidate();
}

void SImageWnd::SetSkin(SSkinObjBase* skin, int frame) {
  frame_ = std::max(0, frame);
  SetBkgndSkin(skin);
}

void SImageWnd::SetIcon(int frame) {
  frame_ = std::max(0, frame);
  Invalidate();
}

void SImageWnd::SetDrawMode(int mode) {
  // Unknown modes become stretch.
  drawMode_ = mode == kNatural || mode == kTile ? mode : kStretch;
  Invalidate();
}

void SImageWnd::SetFilterLevel(int level) {
  filterLevel_ = std::max(0, level);
  Invalidate();
}

void SImageWnd::DrawImage(SRenderTarget* rt, const QRect& dest, BYTE alpha) {
  if (image_.isNull()) return;
  const bool smooth = filterLevel_ > 0;
  if (drawMode_ == kNatural) {
    // The picture's own size from the corner, cut at the rectangle.
    const QSize own = image_.deviceIndependentSize().toSize();
    const QRect target = QRect(dest.topLeft(), own).intersected(dest);
    // Converts the cut logical size back to picture pixels: a 200x200 picture with logical size
    // 100x100, cut to 60x80, reads 120x160 pixels.
    const QRect source(0, 0, target.width() * image_.width() / std::max(1, own.width()),
                       target.height() * image_.height() / std::max(1, own.height()));
    rt->DrawBitmap(target, image_, source, alpha, SRenderTarget::Expand::Stretch, smooth);
    return;
  }
  rt->DrawBitmap(dest, image_, image_.rect(), alpha,
                 drawMode_ == kTile ? SRenderTarget::Expand::Tile
                                    : SRenderTarget::Expand::Stretch,
                 smooth);
}

void SImageWnd::OnPaint(SRenderTarget* rt) {
  QRect client = GetClientRect();
  rt->FillSolidRect(client, GetStyle().GetBkgndColor());
  if (!image_.isNull()) {
    QRect dest = client;
    if (keepAspect_) {
      // A 200x100 picture in a 100x100 client fits to 100x50, centred with 25 pixels above and
      // below.
      QSize fitted =
          image_.deviceIndependentSize().toSize().scaled(client.size(), Qt::KeepAspectRatio);
      dest = QRect(QPoint(0, 0), fitted);
      dest.moveCenter(client.center());
    }
    DrawImage(rt, dest, GetStyle().GetAlpha());
  } else if (SSkinObjBase* skin = GetBkgndSkin()) {
    skin->Draw(rt, client, frame_);
  }
}

}  // namespace SOUI
