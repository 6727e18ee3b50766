/*
 * Builds each popup the image view asks for, creates its window, and returns null when creation
 * fails, so the view goes without that popup. Three templates share the build-then-create pattern
 * for text popups, arrows and bars. The exit button, navigator and crop bar repeat it by hand
 * because their constructors or create calls differ. The host pointer given at construction goes
 * to every popup whose constructor takes one.
 */
#include "viewer/frame/preview_popup_factory.h"

#include "viewer/frame/aerial_view_wnd.h"
#include "viewer/frame/animation_icon_status_wnd.h"
#include "viewer/frame/animation_status_wnd.h"
#include "viewer/frame/crop_ui_wnd.h"
#include "viewer/frame/exit_full_screen_ui_wnd.h"
#include "viewer/frame/float_status_wnd.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/next_ui_wnd.h"
#include "viewer/frame/percent_wnd.h"
#include "viewer/frame/prev_ui_wnd.h"
#include "viewer/frame/resource_image.h"
#include "viewer/frame/slider_status_ui_wnd.h"
#include "viewer/frame/tips_wnd.h"

namespace LM {
namespace {

template <class Popup>
std::unique_ptr<IViewTextPopup> MakeTextPopup(IPreviewHost* mainWnd, CImagePreviewView& view) {
  // Built from the host and the view, then created on the view's handle; a failed CreatePopup
  // drops it here.
  auto popup = std::make_unique<Popup>(mainWnd, &view);
  if (!popup->CreatePopup(view.GetHwnd())) return nullptr;
  return popup;
}

// Takes an arrow already built, since next and previous differ only in their class and step
// callback.
template <class Arrow>
std::unique_ptr<IViewFadeButton> MakeArrow(std::unique_ptr<Arrow> arrow, CImagePreviewView& view) {
  if (!arrow->Create(view.GetHwnd())) return nullptr;
  return arrow;
}

// Interface is the returned view interface. It cannot be deduced from the arguments, so callers
// name it along with the concrete Bar.
template <class Bar, class Interface>
std::unique_ptr<Interface> MakeBar(IPreviewHost* mainWnd, CImagePreviewView& view) {
  auto bar = std::make_unique<Bar>(mainWnd, &view);
  if (!bar->CreateBar(view.GetHwnd())) return nullptr;
  return bar;
}

}  // namespace

std::unique_ptr<IViewTextPopup> CPreviewPopupFactory::CreatePercentPopup(CImagePreviewView& view) {
  return MakeTextPopup<CPercentWnd>(mainWnd_, view);
}

std::unique_ptr<IViewTextPopup> CPreviewPopupFactory::CreateTipsPopup(CImagePreviewView& view) {
  return MakeTextPopup<CTipsWnd>(mainWnd_, view);
}

std::unique_ptr<IViewFadeButton> CPreviewPopupFactory::CreateNextArrow(CImagePreviewView& view) {
  // The lambda holds the view by reference, so the arrow must not run it once the view is gone.
  return MakeArrow(std::make_unique<CNextUiWnd>(mainWnd_, [&view] { view.Next(); }), view);
}

std::unique_ptr<IViewFadeButton> CPreviewPopupFactory::CreatePrevArrow(CImagePreviewView& view) {
  return MakeArrow(std::make_unique<CPrevUiWnd>(mainWnd_, [&view] { view.Previous(); }), view);
}

std::unique_ptr<IViewPopup> CPreviewPopupFactory::CreateFloatStatusBar(CImagePreviewView& view) {
  return MakeBar<CFloatStatusWnd, IViewPopup>(mainWnd_, view);
}

std::unique_ptr<IViewSlideBar> CPreviewPopupFactory::CreateSlideBar(CImagePreviewView& view) {
  return MakeBar<CSliderStatusUiWnd, IViewSlideBar>(mainWnd_, view);
}

std::unique_ptr<IViewAnimationBar> CPreviewPopupFactory::CreateFrameBar(CImagePreviewView& view) {
  return MakeBar<CAnimationStatusWnd, IViewAnimationBar>(mainWnd_, view);
}

std::unique_ptr<IViewAnimationBar> CPreviewPopupFactory::CreateImageBar(CImagePreviewView& view) {
  return MakeBar<CAnimationIconStatusWnd, IViewAnimationBar>(mainWnd_, view);
}

std::unique_ptr<IViewFadeButton> CPreviewPopupFactory::CreateExitFullScreenButton(
    CImagePreviewView& view) {
  auto button = std::make_unique<CExitFullScreenUiWnd>(mainWnd_, &view);
  if (!button->Create(view.GetHwnd())) return nullptr;
  return button;
}

std::unique_ptr<IViewNavigator> CPreviewPopupFactory::CreateNavigator(CImagePreviewView& view) {
  // The navigator takes only the view, not the host, and its create call takes no handle.
  auto navigator = std::make_unique<CAerialViewWnd>(&view);
  if (!navigator->CreateOverlay()) return nullptr;
  return navigator;
}

std::unique_ptr<IViewCropBar> CPreviewPopupFactory::CreateCropBar(CImagePreviewView& view) {
  auto bar = std::make_unique<CCropUiWnd>(&view);
  if (!bar->Create(view.GetHwnd())) return nullptr;
  return bar;
}

// Nothing when the cursor resource is missing or its picture does not decode.
std::optional<QCursor> CPreviewPopupFactory::ResourceCursor(int id) { return LoadResourceCursor(id); }

}  // namespace LM
