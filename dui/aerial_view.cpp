#include "dui/aerial_view.h"

#include "platform/win/ui/device_context.h"

namespace SOUI {

namespace {

POINT ToPoint(QPoint pt) { return POINT{pt.x(), pt.y()}; }

}  // namespace

void CAerialView::Redraw() {
  // Qt paints a widget only from its paint event; repaint() runs that event
  // at once, which is what painting outside the toolkit's cycle comes to.
  if (!isVisible()) return;
  repaint();
}

void CAerialView::OnPaint(SRenderTarget* rt) {
  SWindow::OnPaint(rt);
  // Qt keeps no pixels of a widget between paints, so every paint of the
  // control asks the listener again; otherwise a paint of something below
  // would wipe the thumbnail until the next Redraw.
  if (!listener_ || !rt || !rt->GetPainter()) return;
  BeforePaint(rt);
  LM::CDeviceContext dc(*rt->GetPainter());
  RECT rect{};
  GetWindowRect(&rect);
  listener_->Paint(&dc, &rect);
  AfterPaint(rt);
}

void CAerialView::OnLButtonDown(UINT flags, QPoint pt) {
  if (listener_) {
    const POINT point = ToPoint(pt);
    listener_->OnLButtonDown(&point);
  }
  SWindow::OnLButtonDown(flags, pt);
}

void CAerialView::OnLButtonUp(UINT flags, QPoint pt) {
  if (listener_) listener_->OnLButtonUp();
  SWindow::OnLButtonUp(flags, pt);
}

void CAerialView::OnMouseMove(UINT flags, QPoint pt) {
  if (listener_) {
    const POINT point = ToPoint(pt);
    listener_->OnMouseMove(&point);
  }
  SWindow::OnMouseMove(flags, pt);
}

void CAerialView::OnMouseLeave() {
  if (listener_) listener_->OnLButtonUp();
  SWindow::OnMouseLeave();
}

}  // namespace SOUI
