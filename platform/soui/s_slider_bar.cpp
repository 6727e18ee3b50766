/*
 * Turns a progress bar into a draggable slider. The thumb size and the client rectangle give a
 * travel length, and the value maps linearly to a thumb offset along it (GetThumbRect) and back
 * again (ValueFromPoint). A press starts a drag and moves the thumb to the press point. A move
 * fires a track event only when the value changes, and the release fires a final position event.
 * Painting lays down a track, fills it up to the thumb's centre, then draws the thumb skin or a
 * round knob.
 */
#include "platform/soui/s_slider_bar.h"

#include <algorithm>

#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SSliderBar::SSliderBar() { setCursor(Qt::PointingHandCursor); }

HRESULT SSliderBar::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  if (EqualsNoCase(name, L"thumbSkin")) {
    thumb_.Reset(GetSkinByName(TrimBlanks(value)));
    return AfterAttribute(name, value, loading, S_OK);
  }
  return SProgress::SetAttribute(name, value, loading);
}

QSize SSliderBar::ThumbSize() const {
  // Without a thumb skin, or when the skin measures empty, the thumb is a square whose side is the
  // bar's cross size.
  QSize size = thumb_ ? thumb_->GetSkinSize() * GetScale() / 100 : QSize();
  if (size.isEmpty()) {
    int side = vertical_ ? GetClientRect().width() : GetClientRect().height();
    size = QSize(side, side);
  }
  return size;
}

QRect SSliderBar::GetThumbRect() const {
  QRect r = GetClientRect();
  QSize thumb = ThumbSize();
  // The 64-bit span keeps max - min from overflowing int. For example, min 0, max 100, value 25,
  // width 200 and thumb 20 give travel 180 and a left offset of 45.
  long long span = static_cast<long long>(max_) - min_;
  double part = span > 0 ? static_cast<double>(value_ - min_) / span : 0.0;
  if (vertical_) {
    int travel = r.height() - thumb.height();
    // A vertical slider has its minimum at the bottom, so the offset is subtracted from the lowest
    // position the thumb can take.
    int top = r.bottom() + 1 - thumb.height() - static_cast<int>(travel * part + 0.5);
    return QRect(r.left() + (r.width() - thumb.width()) / 2, top, thumb.width(), thumb.height());
  }
  int travel = r.width() - thumb.width();
  int left = r.left() + static_cast<int>(travel * part + 0.5);
  return QRect(left, r.top() + (r.height() - thumb.height()) / 2, thumb.width(), thumb.height());
}

int SSliderBar::ValueFromPoint(const QPoint& pt) const {
  QRect r = GetClientRect();
  QSize thumb = ThumbSize();
  int travel = vertical_ ? r.height() - thumb.height() : r.width() - thumb.width();
  // When the thumb fills the bar there is no travel to divide by, and every point maps to min.
  if (travel <= 0) return min_;
  // Measured from the thumb's centre, so the knob stays centred under the cursor; vertical sliders
  // measure upward from the bottom.
  int at = vertical_ ? r.bottom() + 1 - thumb.height() / 2 - pt.y()
                     : pt.x() - r.left() - thumb.width() / 2;
  at = std::clamp(at, 0, travel);
  long long span = static_cast<long long>(max_) - min_;
  // Rounds to the nearest value. With travel 180, span 100 and at 45, (4500 + 90) / 180 gives 25.
  return min_ + static_cast<int>((at * span + travel / 2) / travel);
}

void SSliderBar::MoveTo(int code, int value) {
  SetValue(value);
  EventScroll event(this);
  event.nSbCode = code;
  // Reads value_ after SetValue, so listeners see the value the bar holds rather than the one
  // requested.
  event.nPos = value_;
  event.bVertical = vertical_;
  FireEvent(event);
}

void SSliderBar::OnLButtonDown(UINT, QPoint pt) {
  dragging_ = true;
  MoveTo(SB_THUMBTRACK, ValueFromPoint(pt));
}

void SSliderBar::OnMouseMove(UINT, QPoint pt) {
  if (!dragging_) return;
  int value = ValueFromPoint(pt);
  // Moves that land on the same value fire no event.
  if (value != value_) MoveTo(SB_THUMBTRACK, value);
}

void SSliderBar::OnLButtonUp(UINT, QPoint) {
  if (!dragging_) return;
  dragging_ = false;
  MoveTo(SB_THUMBPOSITION, value_);
}

void SSliderBar::OnPaint(SRenderTarget* rt) {
  QRect r = GetClientRect();
  QRect thumb = GetThumbRect();
  // A thin track through the middle, filled up to the thumb.
  int thickness = std::max(2, 4 * GetScale() / 100);
  QRect track = vertical_ ? QRect(r.center().x() - thickness / 2, r.top(), thickness, r.height())
                          : QRect(r.left(), r.center().y() - thickness / 2, r.width(), thickness);
  rt->FillSolidRect(r, GetStyle().GetBkgndColor());
  rt->FillSolidRect(track, RGBA(210, 210, 210, 255));
  // A vertical fill runs from the thumb's centre down to the track's bottom; a horizontal fill
  // runs from the track's left edge to the thumb's centre.
  QRect filled = vertical_ ? QRect(track.left(), thumb.center().y(), track.width(),
                                   track.bottom() - thumb.center().y() + 1)
                           : QRect(track.left(), track.top(), thumb.center().x() - track.left(),
                                   track.height());
  rt->FillSolidRect(filled, RGBA(48, 128, 224, 255));
  if (thumb_) {
    thumb_->Draw(rt, thumb, GetStateIndex());
  } else {
    // save/restore keeps the antialiasing hint from affecting later painting on the same painter.
    rt->GetPainter()->save();
    rt->GetPainter()->setRenderHint(QPainter::Antialiasing);
    rt->FillEllipse(thumb.adjusted(1, 1, -1, -1), RGBA(255, 255, 255, 255));
    rt->SelectPen({RGBA(48, 128, 224, 255), 2, PS_INSIDEFRAME});
    rt->DrawEllipse(thumb.adjusted(1, 1, -1, -1));
    rt->GetPainter()->restore();
  }
}

}  // namespace SOUI
