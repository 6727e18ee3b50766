#pragma once
// The popups the image view owns: made through the factory at WM_CREATE,
// placed together when the view moves, told of a language switch together,
// and destroyed in one place. Any of them may be missing. Also the text
// popups' common uses: the zoom percentage and the tips.

#include <memory>
#include <string>

#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class CImagePreviewView;

class CPreviewPopupSet {
 public:
  CPreviewPopupSet() = default;
  CPreviewPopupSet(const CPreviewPopupSet&) = delete;
  CPreviewPopupSet& operator=(const CPreviewPopupSet&) = delete;

  // A null factory makes none.
  void Create(IPreviewPopupFactory* factory, CImagePreviewView& view);
  void Destroy();
  void PlaceAll(const RECT& viewRect);
  void RefreshTexts();

  // The text of the language key `key`, again after a language switch.
  void ShowTip(const std::wstring& key);
  // A text made up of more than a key (a file's name and a reason); it is
  // not said again after a language switch.
  void ShowTipText(const std::wstring& text);
  void HideTip();
  // The key of the tip shown by ShowTip; empty for none or a made-up text.
  const std::wstring& TipKey() const { return tipKey_; }
  // "%.0f%%" of the zoom.
  void ShowPercent(double zoom);
  void HidePercent();

  IViewPopup* FloatStatusBar() const { return floatStatusBar_.get(); }
  IViewSlideBar* SlideBar() const { return slideBar_.get(); }
  IViewAnimationBar* FrameBar() const { return frameBar_.get(); }
  IViewAnimationBar* ImageBar() const { return imageBar_.get(); }
  IViewTextPopup* Percent() const { return percent_.get(); }
  IViewFadeButton* NextArrow() const { return nextArrow_.get(); }
  IViewFadeButton* PrevArrow() const { return prevArrow_.get(); }
  IViewFadeButton* ExitButton() const { return exitButton_.get(); }
  IViewTextPopup* Tips() const { return tips_.get(); }
  IViewNavigator* Navigator() const { return navigator_.get(); }

 private:
  std::unique_ptr<IViewPopup> floatStatusBar_;
  std::unique_ptr<IViewSlideBar> slideBar_;
  std::unique_ptr<IViewAnimationBar> frameBar_;
  std::unique_ptr<IViewAnimationBar> imageBar_;
  std::unique_ptr<IViewTextPopup> percent_;
  std::unique_ptr<IViewFadeButton> nextArrow_;
  std::unique_ptr<IViewFadeButton> prevArrow_;
  std::unique_ptr<IViewFadeButton> exitButton_;
  std::unique_ptr<IViewTextPopup> tips_;
  std::unique_ptr<IViewNavigator> navigator_;
  std::wstring tipKey_;
};

}  // namespace LM
