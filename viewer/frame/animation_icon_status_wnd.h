#pragma once
// The image bar of pictures made of several images, such as icons with
// several sizes: previous and next image. The holders "btnPrev" and
// "btnNext" carry the tooltips; "btn_OnPrev" and "btn_Next" the clicks.

#include "viewer/frame/animation_bar_wnd.h"

namespace LM {

class CAnimationIconStatusWnd : public CAnimationBarWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_ANIMATION_ICON_STATUS_WND";

  CAnimationIconStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view);

 protected:
  bool OnCommand(const std::wstring& name) override;
};

}  // namespace LM
