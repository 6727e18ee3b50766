/*
 * Keeps a range min_..max_, a page size and a position. SetRange and SetPage both re-clamp the
 * position through SetPos. PartRect derives the five part rectangles from the client rectangle,
 * ArrowLength and the position; HitTest, painting and mouse handling all work from it. The mouse
 * handlers turn presses and drags into positions and report each one through ScrollTo. pressed_
 * remembers the part hit on button-down until button-up.
 */
#include "platform/soui/s_scroll_bar.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

constexpr COLORREF kTrackColor = RGBA(240, 240, 240, 255);
constexpr COLORREF kThumbColor = RGBA(192, 192, 192, 255);
constexpr COLORREF kThumbActiveColor = RGBA(150, 150, 150, 255);
constexpr COLORREF kArrowColor = RGBA(120, 120, 120, 255);

}  // namespace

SScrollBar::SScrollBar() {}

HRESULT SScrollBar::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"vertical") vertical_ = BoolFromString(value);
  else if (key == L"min") SetRange(IntFromString(value), max_);
  else if (key == L"max") SetRange(min_, IntFromString(value));
  else if (key == L"page") SetPage(IntFromString(value));
  else if (key == L"value") SetPos(IntFromString(value));
  else if (key == L"arrowsize") arrowSize_ = IntFromString(value, -1);
  else return SWindow::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_OK);
}

void SScrollBar::SetRange(int minimum, int maximum) {
  min_ = minimum;
  // `max_` never ends below `min_`; for example, SetRange(10, 5) gives 10..10.
  max_ = std::max(minimum, maximum);
  SetPos(pos_);
}

void SScrollBar::SetPage(int page) {
  page_ = std::max(0, page);
  SetPos(pos_);
}

// The last position at which a full page still fits, with page taken as at least 1. For example,
// min 0, max 100 and page 10 give 91.
int SScrollBar::MaxPos() const { return std::max(min_, max_ - std::max(page_, 1) + 1); }

int SScrollBar::SetPos(int pos) {
  // Invalidate runs only when the clamped position differs from the current one.
  int clamped = std::clamp(pos, min_, MaxPos());
  if (clamped != pos_) {
    pos_ = clamped;
    Invalidate();
  }
  return pos_;
}

int SScrollBar::ArrowLength() const {
  QRect r = GetClientRect();
  int breadth = vertical_ ? r.width() : r.height();
  int length = vertical_ ? r.height() : r.width();
  // arrowSize_ is scaled as a percentage, so 16 at scale 150 gives 24. The result is capped at
  // half the length, so both arrows fit.
  int arrow = arrowSize_ >= 0 ? arrowSize_ * GetScale() / 100 : breadth;
  return std::min(arrow, length / 2);
}

QRect SScrollBar::PartRect(Part part) const {
  QRect r = GetClientRect();
  int arrow = ArrowLength();
  int start = vertical_ ? r.top() : r.left();
  int length = vertical_ ? r.height() : r.width();
  int trackStart = start + arrow, trackLength = std::max(0, length - 2 * arrow);
  int span = max_ - min_ + 1;
  // The thumb's share of the track equals page over span. For example, a 200-pixel track with span
  // 101 and page 10 gives 200*10/101 = 19, but never less than 8 scaled pixels.
  int thumbLength = span > 0 ? trackLength * std::clamp(page_, 1, span) / span : trackLength;
  thumbLength = std::min(trackLength, std::max(thumbLength, 8 * GetScale() / 100));
  int travel = trackLength - thumbLength;
  int range = MaxPos() - min_;
  // Position maps linearly onto travel. With travel 181, range 91 and pos 45, the thumb starts
  // 181*45/91 = 89 pixels into the track.
  int thumbStart = trackStart + (range > 0 ? travel * (pos_ - min_) / range : 0);
  auto segment = [&](int from, int to) {
    return vertical_ ? QRect(r.left(), from, r.width(), to - from)
                     : QRect(from, r.top(), to - from, r.height());
  };
  switch (part) {
    case kLineUp: return segment(start, trackStart);
    case kPageUp: return segment(trackStart, thumbStart);
    case kThumb: return segment(thumbStart, thumbStart + thumbLength);
    case kPageDown: return segment(thumbStart + thumbLength, trackStart + trackLength);
    case kLineDown: return segment(trackStart + trackLength, start + length);
    default: return {};
  }
}

SScrollBar::Part SScrollBar::HitTest(const QPoint& pt) const {
  for (Part part : {kThumb, kLineUp, kLineDown, kPageUp, kPageDown}) {
    if (PartRect(part).contains(pt)) return part;
  }
  return kNone;
}

void SScrollBar::ScrollTo(int code, int pos) {
  // The event fires even when clamping leaves the position unchanged, for example when clicking
  // the up arrow at min.
  SetPos(pos);
  EventScroll event(this);
  event.nSbCode = code;
  event.nPos = pos_;
  event.bVertical = vertical_;
  FireEvent(event);
}

void SScrollBar::OnLButtonDown(UINT, QPoint pt) {
  pressed_ = HitTest(pt);
  switch (pressed_) {
    case kLineUp: ScrollTo(SB_LINEUP, pos_ - line_); break;
    case kLineDown: ScrollTo(SB_LINEDOWN, pos_ + line_); break;
    // A page step is at least 1 even when page_ is 0.
    case kPageUp: ScrollTo(SB_PAGEUP, pos_ - std::max(page_, 1)); break;
    case kPageDown: ScrollTo(SB_PAGEDOWN, pos_ + std::max(page_, 1)); break;
    case kThumb: {
      QRect thumb = PartRect(kThumb);
      // The grab offset keeps the same point of the thumb under the cursor while dragging.
      dragOffset_ = vertical_ ? pt.y() - thumb.top() : pt.x() - thumb.left();
      break;
    }
    default: break;
  }
  Invalidate();
}

void SScrollBar::OnMouseMove(UINT, QPoint pt) {
  if (pressed_ != kThumb) return;
  QRect track = PartRect(kPageUp).united(PartRect(kThumb)).united(PartRect(kPageDown));
  int thumbLength = vertical_ ? PartRect(kThumb).height() : PartRect(kThumb).width();
  int travel = (vertical_ ? track.height() : track.width()) - thumbLength;
  int at = (vertical_ ? pt.y() - track.top() : pt.x() - track.left()) - dragOffset_;
  int range = MaxPos() - min_;
  // Pixels map back to positions rounded to nearest. With travel 181 and range 91, an `at` of 90
  // gives (8190 + 90) / 181 = 45.
  int pos = travel > 0 ? min_ + (std::clamp(at, 0, travel) * range + travel / 2) / travel : min_;
  // A drag fires only when the position actually changes.
  if (pos != pos_) ScrollTo(SB_THUMBTRACK, pos);
}

void SScrollBar::OnLButtonUp(UINT, QPoint) {
  Part was = pressed_;
  pressed_ = kNone;
  if (was == kNone) return;
  // Releasing a thumb drag reports SB_THUMBPOSITION before SB_ENDSCROLL; a press that hit no part
  // fires nothing.
  if (was == kThumb) ScrollTo(SB_THUMBPOSITION, pos_);
  ScrollTo(SB_ENDSCROLL, pos_);
  Invalidate();
}

void SScrollBar::OnPaint(SRenderTarget* rt) {
  QRect r = GetClientRect();
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, r, GetStateIndex());
  else rt->FillSolidRect(r, kTrackColor);
  // The thumb is drawn 2 pixels inside its part on each side.
  rt->FillSolidRect(PartRect(kThumb).adjusted(2, 2, -2, -2),
                    pressed_ == kThumb ? kThumbActiveColor : kThumbColor);
  // Small triangles for the arrows.
  for (Part part : {kLineUp, kLineDown}) {
    QRect a = PartRect(part);
    if (a.isEmpty()) continue;
    QPointF c = QRectF(a).center();
    // Each triangle is sized to a fifth of the arrow part's shorter side, and the line-up one
    // points toward the bar's start.
    double s = std::min(a.width(), a.height()) / 5.0;
    bool up = part == kLineUp;
    QPainterPath path;
    if (vertical_) {
      path.moveTo(c.x() - s, c.y() + (up ? s / 2 : -s / 2));
      path.lineTo(c.x() + s, c.y() + (up ? s / 2 : -s / 2));
      path.lineTo(c.x(), c.y() + (up ? -s / 2 : s / 2));
    } else {
      path.moveTo(c.x() + (up ? s / 2 : -s / 2), c.y() - s);
      path.lineTo(c.x() + (up ? s / 2 : -s / 2), c.y() + s);
      path.lineTo(c.x() + (up ? -s / 2 : s / 2), c.y());
    }
    path.closeSubpath();
    rt->FillPath(path, kArrowColor);
  }
}

}  // namespace SOUI
