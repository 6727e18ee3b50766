#include "viewer/frame/tips_wnd.h"

#include <algorithm>

#include <QWidget>

namespace LM {
namespace {

constexpr QSize kCreateSize(400, 36);
constexpr QSize kStartSize(260, 32);

}  // namespace

CTipsWnd::CTipsWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : CTextPopupWnd(kLayout, kTextControl, kCreateSize, kStartSize, mainWnd, view) {}

void CTipsWnd::SetPopupText(const std::wstring& text) {
  CTextPopupWnd::SetPopupText(text);
  Fit();
}

void CTipsWnd::PlaceInView(const RECT& viewRect) {
  viewRect_ = viewRect;
  placed_ = true;
  // A narrower view breaks the shown text again.
  Fit();
}

int CTipsWnd::ViewWidth() const {
  if (placed_) return viewRect_.right - viewRect_.left;
  // Not placed yet: the window it floats over bounds it.
  const QWidget* widget = GetHostWidget();
  const QWidget* parent = widget ? widget->parentWidget() : nullptr;
  return parent ? parent->width() : kStartSize.width() + 2 * kViewMargin;
}

QSize CTipsWnd::FittedSize(int viewWidth) const {
  SOUI::SWindow* control = FindChildByName(TextControlName());
  if (!control) return kStartSize;
  // Never wider than the view allows, never narrower than the start size
  // unless the view itself is narrower.
  const int widest = std::max(1, viewWidth - 2 * kViewMargin);
  const int least = std::min(kStartSize.width(), widest);
  // One line as long as the text is: the width it would like.
  const QSize oneLine = control->GetDesiredSize(0, 0);
  const int width = std::clamp(oneLine.width() + 2 * kTextInsetX, least, widest);
  const QSize block = control->GetDesiredSize(std::max(1, width - 2 * kTextInsetX), 0);
  const int height = std::max(kStartSize.height(), block.height() + 2 * kTextInsetY);
  return QSize(width, height);
}

void CTipsWnd::Fit() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  const QSize size = FittedSize(ViewWidth());
  if (size != widget->size()) MoveWindow(widget->x(), widget->y(), size.width(), size.height());
  if (placed_) PlacePopup(viewRect_);
}

}  // namespace LM
