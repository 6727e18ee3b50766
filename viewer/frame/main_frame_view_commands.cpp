#include "viewer/frame/accelerator_table.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_frame_wnd.h"

namespace LM {

// The shortcuts' view commands run here and only here: the view is a target
// of the same table but takes none (CImagePreviewView::OnAccelerator), and
// this window reports each one handled, so one key press acts once.
void CMainFrameWnd::RunViewCommand(std::int32_t command) {
  CImagePreviewView* view = ImageView();
  if (!view) return;
  switch (command) {
    case kCmdSaveAs: view->SaveAs(); break;
    case kCmdPrint: view->Print(view->GetHwnd()); break;
    case kCmdScreenCapture: view->StartScreenCapture(); break;
    case kCmdImageInfo: view->ShowImageInfo(); break;
    case kCmdDelete: view->DeleteCurrent(); break;
    case kCmdCopy: view->CopyToClipboard(); break;
    default: break;
  }
}

}  // namespace LM
