/*
 * Builds, places, relabels and tears down the view's popups as one set, skipping any that are
 * missing. It keeps the language key of the tip on screen, so a language switch can say the tip
 * again. The tip and percentage helpers work through the same text popups the accessors return.
 */
#include "viewer/view/preview_popup_set.h"

#include <cstdio>

#include "common/lang_manager.h"

namespace LM {

// Each call replaces whatever the set held, destroying the earlier popups; the crop bar is not
// made here.
void CPreviewPopupSet::Create(IPreviewPopupFactory* factory, CImagePreviewView& view) {
  if (!factory) return;
  floatStatusBar_ = factory->CreateFloatStatusBar(view);
  slideBar_ = factory->CreateSlideBar(view);
  frameBar_ = factory->CreateFrameBar(view);
  imageBar_ = factory->CreateImageBar(view);
  percent_ = factory->CreatePercentPopup(view);
  nextArrow_ = factory->CreateNextArrow(view);
  prevArrow_ = factory->CreatePrevArrow(view);
  exitButton_ = factory->CreateExitFullScreenButton(view);
  tips_ = factory->CreateTipsPopup(view);
  navigator_ = factory->CreateNavigator(view);
}

void CPreviewPopupSet::Destroy() {
  nextArrow_.reset();
  prevArrow_.reset();
  navigator_.reset();
  percent_.reset();
  exitButton_.reset();
  tips_.reset();
  floatStatusBar_.reset();
  slideBar_.reset();
  frameBar_.reset();
  imageBar_.reset();
}

// The floating status bar is not in this list and is not placed.
void CPreviewPopupSet::PlaceAll(const RECT& r) {
  IViewPopup* order[] = {slideBar_.get(), prevArrow_.get(),   nextArrow_.get(),
                         imageBar_.get(), frameBar_.get(),    percent_.get(),
                         tips_.get(),     exitButton_.get(), navigator_.get()};
  // Null entries are skipped, so a factory that made only some popups still works.
  for (IViewPopup* popup : order) {
    if (popup) popup->PlaceInView(r);
  }
}

void CPreviewPopupSet::RefreshTexts() {
  IViewPopup* order[] = {exitButton_.get(), floatStatusBar_.get(), slideBar_.get(),
                         imageBar_.get(),  frameBar_.get(),      percent_.get(),
                         tips_.get(),      navigator_.get()};
  for (IViewPopup* popup : order) {
    if (popup) popup->RefreshTexts();
  }
  // A tip still up (a failure's reason stays while its picture does) says
  // it again in the new language.
  if (tips_ && !tipKey_.empty()) tips_->SetPopupText(GetLangText(tipKey_));
}

void CPreviewPopupSet::ShowTip(const std::wstring& key) {
  if (!tips_) return;
  tipKey_ = key;
  tips_->SetPopupText(GetLangText(key));
  tips_->ShowPopup(true);
}

void CPreviewPopupSet::ShowTipText(const std::wstring& text) {
  if (!tips_) return;
  // Clearing the key stops RefreshTexts from replacing this text with an earlier key's text.
  tipKey_.clear();
  tips_->SetPopupText(text);
  tips_->ShowPopup(true);
}

void CPreviewPopupSet::HideTip() {
  tipKey_.clear();
  if (tips_) tips_->ShowPopup(false);
}

void CPreviewPopupSet::ShowPercent(double zoom) {
  if (!percent_) return;
  wchar_t text[32];
  // A zoom of 1.5 gives "150%", and 0.333 gives "33%".
  std::swprintf(text, 32, L"%.0f%%", zoom * 100.0);
  percent_->SetPopupText(text);
  percent_->ShowPopup(true);
}

void CPreviewPopupSet::HidePercent() {
  if (percent_) percent_->ShowPopup(false);
}

}  // namespace LM
