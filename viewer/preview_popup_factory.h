#pragma once
// The popups over the image view that the main window's side builds: the
// zoom percentage, the tips and the previous and next arrows, each made over
// the view's top-level window when the view is created.

#include "viewer/preview_popups.h"

namespace LM {

class IPreviewHost;

class CPreviewPopupFactory : public IPreviewPopupFactory {
 public:
  explicit CPreviewPopupFactory(IPreviewHost* mainWnd) : mainWnd_(mainWnd) {}

  std::unique_ptr<IViewTextPopup> CreatePercentPopup(CImagePreviewView& view) override;
  std::unique_ptr<IViewTextPopup> CreateTipsPopup(CImagePreviewView& view) override;
  std::unique_ptr<IViewFadeButton> CreateNextArrow(CImagePreviewView& view) override;
  std::unique_ptr<IViewFadeButton> CreatePrevArrow(CImagePreviewView& view) override;

 private:
  IPreviewHost* mainWnd_;
};

}  // namespace LM
