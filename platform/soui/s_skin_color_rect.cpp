/*
 * Fills a rectangle, rounded when a radius is set, with the colour of a state, and outlines it
 * when a border colour is set. SetAttribute stores the four state colours, the border and the
 * radius that _Draw reads.
 */
#include "platform/soui/s_skin_color_rect.h"

#include <QPainterPath>

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

COLORREF SSkinColorRect::GetColor(int state) const {
  // A state outside 0..3, or one without a colour of its own, takes the normal colour, which may
  // itself be CR_INVALID.
  if (state < 0 || state > 3 || colors_[state] == CR_INVALID) return colors_[0];
  return colors_[state];
}

void SSkinColorRect::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  COLORREF color = GetColor(state);
  QPainter* painter = rt->GetPainter();
  painter->save();
  // The skin's alpha scales the painter's current opacity: opacity 1 with alpha 128 gives about
  // 0.5.
  painter->setOpacity(painter->opacity() * alpha / 255.0);
  painter->setRenderHint(QPainter::Antialiasing, radius_ > 0);
  QPainterPath path;
  // The half-pixel inset puts a one-pixel pen on pixel centres; square fills use the whole
  // rectangle.
  QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  path.addRoundedRect(radius_ > 0 ? area : QRectF(rect), radius_, radius_);
  // An invalid colour fills nothing, so only the border is drawn.
  if (color != CR_INVALID) painter->fillPath(path, SRenderTarget::ToQColor(color));
  if (border_ != CR_INVALID) {
    painter->setPen(SRenderTarget::ToQColor(border_));
    painter->setBrush(Qt::NoBrush);
    QPainterPath frame;
    frame.addRoundedRect(area, radius_, radius_);
    painter->drawPath(frame);
  }
  painter->restore();
}

HRESULT SSkinColorRect::SetAttribute(const std::wstring& name, const std::wstring& value,
                                     BOOL loading) {
  // The name is matched in lower case, so "Hover" sets index 1.
  static const wchar_t* kStates[] = {L"normal", L"hover", L"pushdown", L"disable"};
  std::wstring key = ToLowerAscii(name);
  for (int i = 0; i < 4; ++i) {
    if (key == kStates[i]) {
      colors_[i] = SApplication::ColorFromValue(value);
      return AfterAttribute(name, value, loading, S_OK);
    }
  }
  if (key == L"border") {
    border_ = SApplication::ColorFromValue(value);
  } else if (key == L"cornerradius") {
    // A negative radius becomes 0, which gives square corners without antialiasing.
    radius_ = std::max(0, IntFromString(value));
  } else {
    return SSkinObjBase::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

}  // namespace SOUI
