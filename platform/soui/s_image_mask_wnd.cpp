/*
 * Shows a picture through a mask image. Composite stretches both images to the requested size and
 * scales every premultiplied pixel by the chosen mask channel. OnPaint draws that result over the
 * background colour. With no picture, painting is left to the image window.
 */
#include "platform/soui/s_image_mask_wnd.h"

#include <QPainter>

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SImageMaskWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                                    BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"mask") {
    QImage mask = SApplication::LoadImageById(TrimBlanks(value));
    // A mask that fails to load keeps the previous one.
    if (!mask.isNull()) mask_ = mask;
  } else if (key == L"maskchannel") {
    std::wstring v = ToLowerAscii(TrimBlanks(value));
    // Any value other than r, g or b selects alpha.
    channel_ = v == L"r" ? 0 : v == L"g" ? 1 : v == L"b" ? 2 : 3;
  } else {
    return SImageWnd::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

QImage SImageMaskWnd::Composite(const QSize& size) const {
  // Returns a null image when there is no picture or the size is empty.
  if (GetImage().isNull() || size.isEmpty()) return {};
  QImage out = GetImage()
                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (mask_.isNull()) return out;
  QImage mask = mask_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* pixel = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      int strength = channel_ == 0   ? qRed(m[x])
                     : channel_ == 1 ? qGreen(m[x])
                     : channel_ == 2 ? qBlue(m[x])
                                     : qAlpha(m[x]);
      // Premultiplied: every channel scales with the new alpha.
      QRgb p = pixel[x];
      // A strength of 128 on an opaque white pixel gives 128 in all four channels: half
      // transparent, and still white once unpremultiplied.
      pixel[x] = qRgba(qRed(p) * strength / 255, qGreen(p) * strength / 255,
                       qBlue(p) * strength / 255, qAlpha(p) * strength / 255);
    }
  }
  return out;
}

void SImageMaskWnd::OnPaint(SRenderTarget* rt) {
  QRect r = GetClientRect();
  if (GetImage().isNull()) {
    SImageWnd::OnPaint(rt);
    return;
  }
  // The background is filled first, so areas the mask hides show the style's background colour.
  rt->FillSolidRect(r, GetStyle().GetBkgndColor());
  QImage picture = Composite(r.size());
  rt->DrawBitmap(r, picture, picture.rect());
}

}  // namespace SOUI
