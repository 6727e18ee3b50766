#pragma once
// The frame bar of animated pictures: previous frame, play or pause, next
// frame, and saving the shown frame. While the animation runs "btnPlay" is
// shown and a click on it stops the animation; while it stands still
// "btnPause" is shown and a click resumes it. The layout names the holders
// the bar shows and hides ("btnPrev", "btnPlay", "btnPause", "btnNext")
// apart from the buttons whose clicks it acts on ("btn_OnPrev", "btn_Play",
// "btn_Pause", "btn_Next", "btn_SaveFrame").

#include "viewer/frame/animation_bar_wnd.h"

namespace LM {

class CAnimationStatusWnd : public CAnimationBarWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_ANIMATION_STATUS_WND";

  CAnimationStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view);

  // "btnPlay" shown while playing, "btnPause" while still.
  void ShowPlayState(bool playing);
  bool IsPlayShown() const;

  void SetPlaying(bool playing) override { ShowPlayState(playing); }

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;
  bool OnCommand(const std::wstring& name) override;
};

}  // namespace LM
