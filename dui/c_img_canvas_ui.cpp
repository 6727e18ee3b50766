#include "dui/c_img_canvas_ui.h"

#include "platform/win/ui/window_api.h"

namespace SOUI {

BOOL CImgCanvasUI::AttachWindow(HWND hwnd) {
  hosted_ = hwnd;
  return Reposition();
}

BOOL CImgCanvasUI::Reposition() {
  if (!hosted_ || !::IsWindow(hosted_)) return FALSE;
  // The hosted window is a child of this control, so the client area is
  // the control's own rectangle from its origin.
  return LM::win::PlaceChildWindow(hosted_, this, QRect(QPoint(0, 0), size()),
                                   SWP_NOZORDER | flags_);
}

void CImgCanvasUI::DestroyHostedWindow() {
  if (hosted_ && ::IsWindow(hosted_)) ::DestroyWindow(hosted_);
}

void CImgCanvasUI::OnSize(UINT type, QSize size) {
  Reposition();
  SWindow::OnSize(type, size);
}

void CImgCanvasUI::OnDestroy() {
  DestroyHostedWindow();
  SWindow::OnDestroy();
}

}  // namespace SOUI
