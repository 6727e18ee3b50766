/*
 * Builds the popups that sit over the image view: the zoom percentage and tips text popups and the
 * next and previous arrows. Each is made on the host's side, created over the view's window, and
 * handed back to the caller as its interface, or null when that window could not be made.
 */
#include "viewer/preview_popup_factory.h"

#include "viewer/image_preview_view.h"
#include "viewer/next_ui_wnd.h"
#include "viewer/percent_wnd.h"
#include "viewer/prev_ui_wnd.h"
#include "viewer/tips_wnd.h"

namespace LM {
namespace {

template <class Popup>
std::unique_ptr<IViewTextPopup> MakeTextPopup(IPreviewHost* mainWnd, CImagePreviewView& view) {
  auto popup = std::make_unique<Popup>(mainWnd, &view);
  // A popup whose window fails to be created is destroyed here and the caller gets null.
  if (!popup->CreatePopup(view.GetHwnd())) return nullptr;
  return popup;
}

template <class Arrow>
std::unique_ptr<IViewFadeButton> MakeArrow(std::unique_ptr<Arrow> arrow, CImagePreviewView& view) {
  if (!arrow->Create(view.GetHwnd())) return nullptr;
  return arrow;
}

}  // namespace

std::unique_ptr<IViewTextPopup> CPreviewPopupFactory::CreatePercentPopup(CImagePreviewView& view) {
  return MakeTextPopup<CPercentWnd>(mainWnd_, view);
}

std::unique_ptr<IViewTextPopup> CPreviewPopupFactory::CreateTipsPopup(CImagePreviewView& view) {
  return MakeTextPopup<CTipsWnd>(mainWnd_, view);
}

std::unique_ptr<IViewFadeButton> CPreviewPopupFactory::CreateNextArrow(CImagePreviewView& view) {
  // The click handler keeps a reference to the view, so the view must outlive the arrow made for
  // it.
  return MakeArrow(std::make_unique<CNextUiWnd>(mainWnd_, [&view] { view.Next(); }), view);
}

std::unique_ptr<IViewFadeButton> CPreviewPopupFactory::CreatePrevArrow(CImagePreviewView& view) {
  return MakeArrow(std::make_unique<CPrevUiWnd>(mainWnd_, [&view] { view.Previous(); }), view);
}

}  // namespace LM
