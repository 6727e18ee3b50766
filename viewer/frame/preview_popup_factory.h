#pragma once
// The popups over the image view that the main window's side builds: the
// zoom percentage, the tips, the previous and next arrows, the slide-show
// bar, the exit-full-screen button, the floating status bar and the
// navigator over the view's top-level window, and the two animation bars
// inside the view, each made when the view is created.

#include "viewer/view/preview_popups.h"

namespace LM {

class IPreviewHost;

class CPreviewPopupFactory : public IPreviewPopupFactory {
 public:
  explicit CPreviewPopupFactory(IPreviewHost* mainWnd) : mainWnd_(mainWnd) {}

  std::unique_ptr<IViewTextPopup> CreatePercentPopup(CImagePreviewView& view) override;
  std::unique_ptr<IViewTextPopup> CreateTipsPopup(CImagePreviewView& view) override;
  std::unique_ptr<IViewFadeButton> CreateNextArrow(CImagePreviewView& view) override;
  std::unique_ptr<IViewFadeButton> CreatePrevArrow(CImagePreviewView& view) override;
  std::unique_ptr<IViewPopup> CreateFloatStatusBar(CImagePreviewView& view) override;
  std::unique_ptr<IViewSlideBar> CreateSlideBar(CImagePreviewView& view) override;
  std::unique_ptr<IViewAnimationBar> CreateFrameBar(CImagePreviewView& view) override;
  std::unique_ptr<IViewAnimationBar> CreateImageBar(CImagePreviewView& view) override;
  std::unique_ptr<IViewFadeButton> CreateExitFullScreenButton(CImagePreviewView& view) override;
  std::unique_ptr<IViewNavigator> CreateNavigator(CImagePreviewView& view) override;
  std::unique_ptr<IViewCropBar> CreateCropBar(CImagePreviewView& view) override;
  std::optional<QCursor> ResourceCursor(int id) override;

 private:
  IPreviewHost* mainWnd_;
};

}  // namespace LM
