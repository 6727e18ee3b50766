/*
 * Scrolls a window's content vertically: range_ is the content height, the page is the client
 * height, and pos_ stays within [0, range - page]. Layout places children as SWindow does,
 * measures them and shifts them up by pos_, and every position change goes through SetScrollPos.
 * Mouse handlers turn the wheel, track clicks and thumb drags into ScrollBy calls, which fire the
 * scroll event only when the position really changed.
 */
#include "platform/soui/s_panel.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

constexpr COLORREF kTrack = RGBA(240, 240, 240, 255);
constexpr COLORREF kThumb = RGBA(192, 192, 192, 255);

}  // namespace

HRESULT SPanel::SetAttribute(const std::wstring& name, const std::wstring& value,
                             BOOL loading) {
  // The name is lowercased once so it matches in any case; lineSize is kept at least 1 and sbWidth
  // at least 0.
  std::wstring key = ToLowerAscii(name);
  if (key == L"sbwidth") sbWidth_ = std::max(0, IntFromString(value, 10));
  else if (key == L"linesize") line_ = std::max(1, IntFromString(value, 20));
  else if (key == L"viewheight") viewHeight_ = IntFromString(value, -1);
  else return SWindow::SetAttribute(name, value, loading);
  if (!loading) UpdateChildrenPosition();
  return AfterAttribute(name, value, loading, S_OK);
}

int SPanel::GetScrollPage() const { return std::max(0, height()); }

bool SPanel::HasScrollBar() const { return range_ > GetScrollPage() && sbWidth_ > 0; }

void SPanel::SetScrollRange(int contentHeight) {
  range_ = std::max(0, contentHeight);
  // Re-clamps the position against the new range without a redraw; a single Invalidate follows.
  SetScrollPos(pos_, FALSE);
  Invalidate();
}

int SPanel::SetScrollPos(int pos, BOOL redraw) {
  // Example: range 800 and page 200 allow positions 0 to 600; a range within the page pins the
  // position to 0.
  int clamped = std::clamp(pos, 0, std::max(0, range_ - GetScrollPage()));
  if (clamped == pos_) return pos_;
  pos_ = clamped;
  if (GetChildrenCount() > 0 && !laying_) UpdateChildrenPosition();
  if (redraw) Invalidate();
  return pos_;
}

QRect SPanel::GetClientRect() const {
  QRect r = GetWindowRect();
  // Widths scale as a percentage: sbWidth 10 at scale 150 gives 15 pixels.
  if (HasScrollBar()) r.setRight(r.right() - sbWidth_ * GetScale() / 100);
  return r;
}

QRect SPanel::GetScrollBarRect() const {
  if (!HasScrollBar()) return {};
  QRect r = GetWindowRect();
  int width = sbWidth_ * GetScale() / 100;
  // QRect's right edge is inclusive, hence the +1 so the bar ends at the window's last column.
  return QRect(r.right() + 1 - width, r.top(), width, r.height());
}

QRect SPanel::GetThumbRect() const {
  QRect bar = GetScrollBarRect();
  if (bar.isEmpty()) return {};
  int page = GetScrollPage();
  // The thumb length is the page's share of the bar, at least 8: bar 200, page 200 and range 800
  // give 50, leaving travel 150, and pos 300 of 600 puts the thumb top 75 down.
  int length = std::max(bar.height() * page / std::max(range_, 1), 8);
  length = std::min(length, bar.height());
  int travel = bar.height() - length;
  int maxPos = std::max(1, range_ - page);
  return QRect(bar.left(), bar.top() + travel * pos_ / maxPos, bar.width(), length);
}

void SPanel::UpdateChildrenPosition() {
  // Guards against re-entry; SetScrollPos also checks this flag before relaying.
  if (laying_) return;
  laying_ = true;
  SWindow::UpdateChildrenPosition();
  int bottom = 0;
  for (SWindow* child : GetChildren()) {
    if (child->IsVisible()) bottom = std::max(bottom, child->geometry().bottom() + 1);
  }
  // With no children and no viewHeight, the range stays as a derived class set it.
  if (GetChildrenCount() > 0 || viewHeight_ >= 0) {
    range_ = viewHeight_ >= 0 ? viewHeight_ * GetScale() / 100 : bottom;
    pos_ = std::clamp(pos_, 0, std::max(0, range_ - GetScrollPage()));
  }
  // Children are shifted after measuring, so the range is the unscrolled content height.
  for (SWindow* child : GetChildren()) child->move(child->pos() - QPoint(0, pos_));
  laying_ = false;
}

void SPanel::OnSize(UINT, QSize) { SetScrollPos(pos_); }

void SPanel::OnScroll(int code, int pos) {
  EventScroll event(this);
  event.nSbCode = code;
  event.nPos = pos;
  event.bVertical = true;
  FireEvent(event);
}

void SPanel::ScrollBy(int code, int delta) {
  int old = pos_;
  SetScrollPos(pos_ + delta);
  if (pos_ != old) OnScroll(code, pos_);
}

BOOL SPanel::OnMouseWheel(UINT, short delta, QPoint) {
  if (range_ <= GetScrollPage()) {
    SetMsgHandled(FALSE);
    return FALSE;
  }
  // One notch (120) scrolls three lines; a smaller delta such as 60 gives 0 here and then moves
  // one line.
  int lines = -delta / 120 * 3;
  if (lines == 0) lines = delta > 0 ? -1 : 1;
  ScrollBy(lines < 0 ? SB_LINEUP : SB_LINEDOWN, lines * line_ * GetScale() / 100);
  return TRUE;
}

void SPanel::OnLButtonDown(UINT flags, QPoint pt) {
  QRect bar = GetScrollBarRect();
  if (!bar.contains(pt)) {
    SWindow::OnLButtonDown(flags, pt);
    return;
  }
  QRect thumb = GetThumbRect();
  if (thumb.contains(pt)) {
    dragging_ = true;
    dragOffset_ = pt.y() - thumb.top();
  } else {
    int page = GetScrollPage();
    ScrollBy(pt.y() < thumb.top() ? SB_PAGEUP : SB_PAGEDOWN, pt.y() < thumb.top() ? -page : page);
  }
}

void SPanel::OnMouseMove(UINT flags, QPoint pt) {
  if (!dragging_) {
    SWindow::OnMouseMove(flags, pt);
    return;
  }
  QRect bar = GetScrollBarRect();
  int travel = bar.height() - GetThumbRect().height();
  if (travel <= 0) return;
  int at = std::clamp(pt.y() - bar.top() - dragOffset_, 0, travel);
  // Maps the thumb offset to a position: travel 150, range minus page 600 and at 75 give 300.
  int target = at * std::max(0, range_ - GetScrollPage()) / travel;
  ScrollBy(SB_THUMBTRACK, target - pos_);
}

void SPanel::OnLButtonUp(UINT flags, QPoint pt) {
  if (dragging_) {
    dragging_ = false;
    OnScroll(SB_THUMBPOSITION, pos_);
    return;
  }
  SWindow::OnLButtonUp(flags, pt);
}

void SPanel::DrawScrollBar(SRenderTarget* rt) {
  QRect bar = GetScrollBarRect();
  if (bar.isEmpty()) return;
  rt->FillSolidRect(bar, kTrack);
  rt->FillRoundRect(GetThumbRect().adjusted(2, 2, -2, -2), 3, kThumb);
}

void SPanel::OnPaint(SRenderTarget* rt) {
  SWindow::OnPaint(rt);
  DrawScrollBar(rt);
}

}  // namespace SOUI
