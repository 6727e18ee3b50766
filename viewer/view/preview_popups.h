#pragma once
// The popups that float over the image view: zoom percentage, tips, the
// previous and next arrows, the slide-show bar, the two animation bars, the
// exit-full-screen button, the floating status bar and the navigator. Each
// is built by the window that owns its look; the view creates them through
// a factory at WM_CREATE, owns them, places and drives them through these
// interfaces, and copes with any of them missing. Rectangles and points are
// in screen coordinates.

#include <memory>
#include <optional>
#include <string>

#include <QCursor>

#include "platform/win/win_types.h"

class QImage;

namespace LM {

class CImagePreviewView;

class IViewPopup {
 public:
  virtual ~IViewPopup() = default;
  // After a language switch.
  virtual void RefreshTexts() {}
  // After the view moved or changed size; rect is the view's window.
  virtual void PlaceInView(const RECT& /*viewRect*/) {}
  virtual RECT WindowRect() const { return {}; }
};

// The percentage and tips popups.
class IViewTextPopup : public IViewPopup {
 public:
  virtual void SetPopupText(const std::wstring& text) = 0;
  virtual void ShowPopup(bool visible) = 0;
};

// The previous and next arrows and the exit-full-screen button: they fade in
// and out and show a hover picture under the pointer.
class IViewFadeButton : public IViewPopup {
 public:
  virtual bool IsShowing() const = 0;
  virtual bool IsPressed() const = 0;
  // Starts fading in unless showing already.
  virtual void FadeIn() = 0;
  // Starts fading out when showing.
  virtual void FadeOut() = 0;
  virtual void SetHoverPicture(bool hover) = 0;
  // Ends a press that the view's button-up saw.
  virtual void OnRelease(POINT /*screenPoint*/) {}
};

class IViewSlideBar : public IViewPopup {
 public:
  virtual void Show(bool visible) = 0;
  // During a slide show: shown while the pointer is in its bottom band.
  virtual void ShowByHover(bool inBand) = 0;
  virtual void OnSlideShowStart(int intervalSeconds, bool playing) = 0;
  // The picture counter, after every slide step.
  virtual void UpdatePosition() = 0;
  // The interval changed outside the bar (the settings program) while the
  // show runs.
  virtual void ShowSlideInterval(int /*seconds*/) {}
};

class IViewAnimationBar : public IViewPopup {
 public:
  virtual void Show(bool visible) = 0;
  // Playing shows "btnPlay", paused "btnPause".
  virtual void SetPlaying(bool playing) = 0;
};

class IViewNavigator : public IViewPopup {
 public:
  virtual void Hide() = 0;
  virtual void ShowOrRefresh() = 0;
  virtual bool IsShown() const = 0;
};

// The crop mode's bar under the selection; its buttons call the view's
// CancelCrop and SaveCrop. While busy (a save under way) it ignores the mouse.
class IViewCropBar : public IViewPopup {
 public:
  // Shown without taking the focus.
  virtual void Show(bool visible) = 0;
  virtual bool IsShown() const = 0;
  virtual void MoveTo(POINT screenTopLeft) = 0;
  virtual SIZE BarSize() const = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual bool IsBusy() const = 0;
  // The tile that dims the picture outside the selection; null when missing.
  virtual QImage DimmingPicture() const = 0;
};

// Every popup is optional: the default factory makes none.
class IPreviewPopupFactory {
 public:
  virtual ~IPreviewPopupFactory() = default;
  virtual std::unique_ptr<IViewPopup> CreateFloatStatusBar(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewSlideBar> CreateSlideBar(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewAnimationBar> CreateFrameBar(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewAnimationBar> CreateImageBar(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewTextPopup> CreatePercentPopup(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewFadeButton> CreateNextArrow(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewFadeButton> CreatePrevArrow(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewFadeButton> CreateExitFullScreenButton(CImagePreviewView&) {
    return nullptr;
  }
  virtual std::unique_ptr<IViewTextPopup> CreateTipsPopup(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewNavigator> CreateNavigator(CImagePreviewView&) { return nullptr; }
  virtual std::unique_ptr<IViewCropBar> CreateCropBar(CImagePreviewView&) { return nullptr; }
  // Cursor `id` of the resource module (101 grab, 102 hand); nothing when
  // the module has none, and the view keeps the system's hands.
  virtual std::optional<QCursor> ResourceCursor(int /*id*/) { return std::nullopt; }
};

}  // namespace LM
