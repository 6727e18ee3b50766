/*
 * Connects the frame bar to the view. The constructor lists the six controls that get tooltips,
 * the bar starts in the playing state, and OnCommand maps each click name to a view call. On play
 * and pause clicks the shown holder switches before the view is told, so the bar already matches
 * the new state.
 */
#include "viewer/frame/animation_status_wnd.h"

#include "viewer/view/image_preview_view.h"

namespace LM {

CAnimationStatusWnd::CAnimationStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : CAnimationBarWnd(kLayout,
                       {{L"btnPrev", L"IDS_MAINAPP_ANIMATION_BTNPREVFRAME"},
                        {L"btnPause", L"IDS_MAINAPP_ANIMATION_BTNPAUSE"},
                        {L"btnPlay", L"IDS_MAINAPP_ANIMATION_BTNPLAY"},
                        {L"btnNext", L"IDS_MAINAPP_ANIMATION_BTNNEXTFRAME"},
                        {L"imgDrop", L"IDS_MAINAPP_ANIMATION_ICON_IMAGEDROP"},
                        {L"btn_SaveFrame", L"IDS_MAINAPP_CODE_SAVEAS"}},
                       mainWnd, view) {}

BOOL CAnimationStatusWnd::OnInitDialog(HWND focus, LPARAM lParam) {
  CAnimationBarWnd::OnInitDialog(focus, lParam);
  // The bar starts as playing, so "btnPlay" is shown and "btnPause" is hidden.
  ShowPlayState(true);
  return FALSE;
}

void CAnimationStatusWnd::ShowPlayState(bool playing) {
  // A holder missing from the layout is skipped, so either button may be absent without harm.
  if (SOUI::SWindow* play = Control(L"btnPlay")) play->SetVisible(playing ? TRUE : FALSE);
  if (SOUI::SWindow* pause = Control(L"btnPause")) pause->SetVisible(playing ? FALSE : TRUE);
}

bool CAnimationStatusWnd::IsPlayShown() const {
  SOUI::SWindow* play = Control(L"btnPlay");
  return play && play->IsVisible();
}

bool CAnimationStatusWnd::OnCommand(const std::wstring& name) {
  CImagePreviewView* view = View();
  if (name == L"btn_OnPrev") {
    if (view) view->StepFrameBack();
  } else if (name == L"btn_Pause") {
    // A click on the pause holder means the animation was standing still, so the bar shows the
    // playing state and the view resumes.
    ShowPlayState(true);
    if (view) view->SetAnimationPlaying(true);
  } else if (name == L"btn_Play") {
    ShowPlayState(false);
    if (view) view->SetAnimationPlaying(false);
  } else if (name == L"btn_Next") {
    if (view) view->StepFrameForward();
  } else if (name == L"btn_SaveFrame") {
    if (view) view->SaveCurrentFrame();
  } else {
    return false;
  }
  return true;
}

}  // namespace LM
