/*
 * Connects the image bar to the view. The constructor gives the base class the layout and the
 * three controls that get tooltips, and OnCommand turns the two click names into single image
 * steps.
 */
#include "viewer/frame/animation_icon_status_wnd.h"

#include "viewer/view/image_preview_view.h"

namespace LM {

CAnimationIconStatusWnd::CAnimationIconStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : CAnimationBarWnd(kLayout,
                       {{L"btnPrev", L"IDS_MAINAPP_ANIMATION_BTNPREVFRAME"},
                        {L"btnNext", L"IDS_MAINAPP_ANIMATION_BTNNEXTFRAME"},
                        {L"imgDrop", L"IDS_MAINAPP_ANIMATION_ICON_IMAGEDROP"}},
                       mainWnd, view) {}

bool CAnimationIconStatusWnd::OnCommand(const std::wstring& name) {
  CImagePreviewView* view = View();
  if (name == L"btn_OnPrev") {
    if (view) view->StepFrameBack();
  } else if (name == L"btn_Next") {
    if (view) view->StepFrameForward();
  } else {
    // Any other name goes back to the base as unhandled.
    return false;
  }
  return true;
}

}  // namespace LM
