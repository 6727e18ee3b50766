/*
 * Paints an image inside a rectangle that keeps the content's aspect ratio. Without an image it
 * paints the background skin there, with an optional icon centred on it. A mask band is drawn
 * along the bottom while the pointer is over the window. The mouse handlers keep hovered_ in step
 * with the pointer, but only while openMask_ is on.
 */
#include "dui/s_thumb_image_wnd.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SThumbImageWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                                     BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  if (key == L"maskskin") {
    maskSkin_.Reset(GetSkinByName(value));
  } else if (key == L"iconskin") {
    iconSkin_.Reset(GetSkinByName(value));
  } else if (key == L"openmask") {
    const std::wstring lower = ToLowerAscii(value);
    // Any value but "0" or "false", in any case, turns the mask on.
    openMask_ = (lower == L"0" || lower == L"false") ? 0 : 1;
  } else if (key == L"maskskin_height") {
    maskHeight_ = IntFromString(value);
  } else {
    return SImageWnd::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

QRect SThumbImageWnd::ContentRect() const {
  QRect rect = GetClientRect();
  // Without keep-aspect the whole client area is used.
  if (rect.isEmpty() || !IsKeepAspect()) return rect;
  QSize content;
  if (!GetImage().isNull()) {
    content = GetImage().deviceIndependentSize().toSize();
  } else if (SSkinObjBase* skin = GetBkgndSkin()) {
    content = skin->GetSkinSize();
  }
  // Content with no size gives an empty rectangle, so only the mask can be drawn.
  if (content.width() <= 0 || content.height() <= 0) return {};
  const double w = rect.width();
  const double h = rect.height();
  const double ratio = static_cast<double>(content.width()) / content.height();
  // A 200 by 100 client with a square image: 2 > 1, so 50 is cut from left and right, leaving 100
  // by 100 in the centre.
  if (w / h > ratio) {
    const int shrink = (rect.width() - static_cast<int>(h * ratio)) / 2;
    rect.adjust(shrink, 0, -shrink, 0);
  } else {
    const int shrink = (rect.height() - static_cast<int>(w / ratio)) / 2;
    rect.adjust(0, shrink, 0, -shrink);
  }
  return rect;
}

void SThumbImageWnd::OnPaint(SRenderTarget* rt) {
  const QRect client = GetClientRect();
  if (client.isEmpty()) return;
  const QRect rect = ContentRect();
  if (!rect.isEmpty()) {
    if (!GetImage().isNull()) {
      DrawImage(rt, rect, 255);
    } else if (SSkinObjBase* skin = GetBkgndSkin()) {
      skin->Draw(rt, rect, GetIconIndex());
      if (iconSkin_) {
        QRect icon(QPoint(0, 0), iconSkin_->GetSkinSize());
        // The icon keeps its own size and is centred on the client, not on the content rectangle.
        icon.moveCenter(client.center());
        iconSkin_->Draw(rt, icon, 0);
      }
    }
  }
  if (openMask_ && hovered_ && maskSkin_) {
    // The band is maskHeight_ tall and ends on the client's bottom row.
    maskSkin_->Draw(rt, QRect(client.left(), client.bottom() + 1 - maskHeight_, client.width(),
                              maskHeight_),
                    0);
  }
}

void SThumbImageWnd::OnMouseMove(UINT, QPoint pt) {
  if (!openMask_) return;
  if (GetClientRect().contains(pt)) {
    // Inside, the flag is set without a repaint; OnMouseHover is where hovering repaints.
    hovered_ = 1;
  } else if (GetState() & WndState_Hover) {
    // Moving out clears the flag and repaints only while the window still has the hover state.
    hovered_ = 0;
    Invalidate();
  }
}

void SThumbImageWnd::OnMouseHover(UINT flags, QPoint pt) {
  SImageWnd::OnMouseHover(flags, pt);
  if (!openMask_) return;
  hovered_ = 1;
  Invalidate();
}

void SThumbImageWnd::OnMouseLeave() {
  SImageWnd::OnMouseLeave();
  if (!openMask_) return;
  hovered_ = 0;
  Invalidate();
}

}  // namespace SOUI
