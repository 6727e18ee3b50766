/*
 * Runs the slide-show bar. It is created as a hidden popup host window, its widget becomes a
 * translucent overlay of the main window with an opacity effect, and OnInitDialog finds its
 * controls by name. Button commands go to the image view, and the interval stays within 1 to 20
 * seconds in both its text and the enabled plus and minus buttons. ShowBar sets a target and
 * starts the fade timer; each tick moves fadeLevel_ by kFadeStep toward 255 or 0 and hides the
 * window at 0. BeforeDestroy clears the control pointers, so later calls skip them.
 */
#include "viewer/frame/slider_status_ui_wnd.h"

#include <climits>
#include <cwctype>

#include <QGraphicsOpacityEffect>
#include <QRegion>
#include <QWidget>

#include "common/lang_manager.h"
#include "platform/soui/event_args.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"

namespace LM {

namespace {

void SetSliderTip(SOUI::SWindow* control, const wchar_t* key) {
  if (control) control->SetAttribute(L"tip", GetLangText(key), FALSE);
}

void SetShown(SOUI::SWindow* control, bool shown) {
  if (control) control->SetVisible(shown ? TRUE : FALSE);
}

void SetEnabled(SOUI::SWindow* control, bool enabled) {
  if (control) control->EnableWindow(enabled ? TRUE : FALSE);
}

}  // namespace

// Stops at the first non-digit, so "12 s" gives 12 and "x5" gives 0. The long long holds one step
// past INT_MAX before the clamp.
int LeadingNumber(const std::wstring& text) {
  long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    // Anything this long is out of range anyway.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

CSliderStatusUiWnd::CSliderStatusUiWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : SOUI::SHostWnd(kLayout), mainWnd_(mainWnd), view_(view) {}

// The fade timer belongs to the window, so it is killed before the window goes.
CSliderStatusUiWnd::~CSliderStatusUiWnd() {
  StopFade();
  if (IsWindow()) DestroyWindow();
}

bool CSliderStatusUiWnd::CreateBar(HWND owner) {
  QWidget* parent = OverlayParentFor(owner);
  // A second CreateBar on a live bar fails rather than making another window.
  if (!parent || IsWindow()) return false;
  if (!Create(nullptr, WS_POPUP, WS_EX_NOACTIVATE, 0, 0, 0, 0)) return false;
  // Sent by hand so OnInitDialog finds the controls and shows the interval before the overlay and
  // opacity are set up.
  SendMessage(WM_INITDIALOG, 0, 0);
  QWidget* widget = GetHostWidget();
  MakeChildOverlay(widget, parent);
  // Parented to the widget, which owns it from here on.
  opacity_ = new QGraphicsOpacityEffect(widget);
  widget->setGraphicsEffect(opacity_);
  // fadeLevel_ still holds its initial 255, so the hidden bar is set to full opacity.
  ApplyFadeLevel();
  ShowWindow(SW_HIDE);
  // OnInitDialog set this true; resetting it lets the first ShowBar(true) pass its early return.
  visibleTarget_ = false;
  return true;
}

BOOL CSliderStatusUiWnd::OnInitDialog(HWND, LPARAM) {
  exit_ = FindChildByName(L"btn_OnExit");
  play_ = FindChildByName(L"btn_OnPlay");
  pause_ = FindChildByName(L"btn_OnPause");
  next_ = FindChildByName(L"btn_OnNext");
  prev_ = FindChildByName(L"btn_OnPrev");
  increase_ = FindChildByName(L"btn_OnIncrease");
  decrease_ = FindChildByName(L"btn_OnDecrease");
  setting_ = FindChildByName(L"btn_OnSetting");
  index_ = FindChildByName(L"lab_index_text");
  delta_ = FindChildByName(L"txt_delta_time");
  unit_ = FindChildByName(L"txt_delta_unit");
  // The play state comes from the view at creation. Without a view the bar starts paused, showing
  // interval 0.
  playing_ = view_ && view_->IsSlideShowRunning();
  ShowInterval(view_ ? view_->SlideIntervalSeconds() : 0);
  ApplyTexts();
  visibleTarget_ = true;
  return FALSE;
}

void CSliderStatusUiWnd::BeforeDestroy() {
  StopFade();
  exit_ = play_ = pause_ = next_ = prev_ = nullptr;
  increase_ = decrease_ = setting_ = index_ = delta_ = unit_ = nullptr;
}

BOOL CSliderStatusUiWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result, DWORD msgMapId) {
  // A tick that arrives after StopFade has zeroed fadeTimer_ is swallowed without stepping.
  if (msg == WM_TIMER && wParam == kFadeTimer) {
    if (fadeTimer_) FadeStep();
    result = 0;
    return TRUE;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

void CSliderStatusUiWnd::ApplyTexts() {
  SetSliderTip(exit_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_EXIT");
  SetSliderTip(play_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_PLAY");
  SetSliderTip(pause_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_PAUSE");
  SetSliderTip(next_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_NEXT");
  SetSliderTip(prev_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_PREV");
  SetSliderTip(increase_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_ONINCREASE");
  SetSliderTip(decrease_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_ONDECREASE");
  SetSliderTip(setting_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_SETING");
  SetSliderTip(index_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_INDEXTXT");
  // Holds the label text until UpdatePosition writes the position.
  if (index_) index_->SetWindowText(GetLangText(L"IDS_MAINAPP_SLIDERPLAYSTATUS_INDEXTXT"));
  SetSliderTip(delta_, L"IDS_MAINAPP_SLIDERPLAYSTATUS_DELTATIME");
  ShowIntervalUnit();
}

void CSliderStatusUiWnd::ShowIntervalUnit() {
  if (!unit_) return;
  // Exactly 1 takes the singular text; 0 and every other value take the plural.
  unit_->SetWindowText(GetLangText(shownSeconds_ == 1 ? L"IDS_MAINAPP_SLIDERPLAYSTATUS_ONESECOND"
                                                      : L"IDS_MAINCONFIG_SLIDER_SECOUNDTIME"));
}

void CSliderStatusUiWnd::RefreshTexts() {
  // Lets the toolkit apply the language first; ApplyTexts then sets this bar's own tips and
  // labels.
  SendMessage(SOUI::UM_SETLANGUAGE);
  ApplyTexts();
  // The position speaks the language too.
  if (view_ && view_->IsSlideShowRunning()) UpdatePosition();
}

void CSliderStatusUiWnd::ShowInterval(int seconds) {
  if (delta_) delta_->SetWindowText(std::to_wstring(seconds));
  shownSeconds_ = seconds;
  ShowIntervalUnit();
  // At 1 or below, minus is disabled and plus enabled; at 20 or above, plus is disabled. For
  // example, 5 enables both.
  if (seconds > kMinSeconds) {
    SetEnabled(increase_, seconds < kMaxSeconds);
    SetEnabled(decrease_, true);
  } else {
    SetEnabled(increase_, true);
    SetEnabled(decrease_, false);
  }
}

void CSliderStatusUiWnd::OnSlideShowStart(int intervalSeconds, bool playing) {
  ShowInterval(intervalSeconds);
  UpdatePosition();
  playing_ = playing;
  SetPlayButtons(playing);
}

void CSliderStatusUiWnd::SetPlayButtons(bool playing) {
  SetShown(pause_, playing);
  SetShown(play_, !playing);
}

void CSliderStatusUiWnd::UpdatePosition() {
  if (!index_) return;
  int index = 0;
  int count = 0;
  if (view_) {
    index = view_->CurrentIndex();
    IInternalFiles* files = view_->FolderList();
    // With no list, or a nonzero result from GetCount, the count shows as 0.
    if (!files || files->GetCount(&count) != 0) count = 0;
  }
  // The index is zero-based, so the first picture reads 1/count.
  index_->SetWindowText(GetLangText(L"IDS_MAINAPP_CODE_PRE") + L" " + std::to_wstring(index + 1) +
                        L"/" + std::to_wstring(count) + L" " +
                        GetLangText(L"IDS_MAINAPP_CODE_EXT"));
}

void CSliderStatusUiWnd::ChangeInterval(int delta) {
  // Starts from the text shown, not from shownSeconds_.
  const int value = delta_ ? LeadingNumber(delta_->GetWindowText()) : 0;
  int n = 0;
  if (delta > 0) {
    // At 20 or above the interval stays 20; otherwise it rises by one. For example, 19 becomes 20
    // and disables plus.
    n = value >= kMaxSeconds ? kMaxSeconds : value + 1;
    SetEnabled(increase_, n < kMaxSeconds);
    SetEnabled(decrease_, true);
  } else {
    // At 2 or below the interval goes to 1 and disables minus; a text of 0 also gives 1. For
    // example, 5 becomes 4.
    n = value <= kMinSeconds + 1 ? kMinSeconds : value - 1;
    SetEnabled(decrease_, n > kMinSeconds);
    SetEnabled(increase_, true);
  }
  if (delta_) delta_->SetWindowText(std::to_wstring(n));
  shownSeconds_ = n;
  ShowIntervalUnit();
  if (view_) view_->SetSlideInterval(n);
}

BOOL CSliderStatusUiWnd::_HandleEvent(SOUI::EventArgs* event) {
  // Non-command events go to the base host window untouched.
  if (!event || event->id != SOUI::EVT_CMD) return SOUI::SHostWnd::_HandleEvent(event);
  const std::wstring& name = event->nameFrom;
  if (name == L"btn_OnExit") {
    if (view_) view_->ToggleSlideShow(false);
  } else if (name == L"btn_OnPlay") {
    // Play and pause set playing_ and swap the buttons here as well as telling the view.
    playing_ = true;
    if (view_) view_->SetSlidePlaying(true);
    SetPlayButtons(true);
  } else if (name == L"btn_OnPause") {
    playing_ = false;
    if (view_) view_->SetSlidePlaying(false);
    SetPlayButtons(false);
  } else if (name == L"btn_OnNext") {
    if (view_) view_->Next();
  } else if (name == L"btn_OnPrev") {
    if (view_) view_->Previous();
  } else if (name == L"btn_OnIncrease") {
    ChangeInterval(1);
  } else if (name == L"btn_OnDecrease") {
    ChangeInterval(-1);
  } else if (name == L"btn_OnSetting") {
    if (view_) view_->OpenSettingsProgram();
  } else {
    // Unknown command names fall through to the base and leave handled unset.
    return SOUI::SHostWnd::_HandleEvent(event);
  }
  event->handled = true;
  return TRUE;
}

void CSliderStatusUiWnd::ShowBar(bool visible) {
  // A call with the current target does nothing, so repeated hover reports inside the band do not
  // restart the fade.
  if (!IsWindow() || visible == visibleTarget_) return;
  visibleTarget_ = visible;
  if (visible) {
    // A fade-in always restarts from 0 and a fade-out from 255, even when the other fade is
    // midway.
    fadeLevel_ = 0;
    ApplyFadeLevel();
    // Raised above sibling overlays before it is shown.
    if (QWidget* widget = GetHostWidget()) widget->raise();
    ShowWindow(SW_SHOWNOACTIVATE);
  } else {
    fadeLevel_ = 255;
    ApplyFadeLevel();
  }
  StopFade();
  // With 10 ms ticks and steps of 5, a full fade takes about 51 ticks, roughly half a second.
  fadeTimer_ = ::SetTimer(m_hWnd, kFadeTimer, kFadeIntervalMs);
}

void CSliderStatusUiWnd::StopFade() {
  if (fadeTimer_ && m_hWnd) ::KillTimer(m_hWnd, fadeTimer_);
  fadeTimer_ = 0;
}

void CSliderStatusUiWnd::FadeStep() {
  if (visibleTarget_) {
    fadeLevel_ += kFadeStep;
    // Reaching exactly 255 is not past the limit, so the timer stops one tick after full opacity.
    if (fadeLevel_ > 255) {
      fadeLevel_ = 255;
      StopFade();
    }
  } else {
    fadeLevel_ -= kFadeStep;
    if (fadeLevel_ <= 0) {
      fadeLevel_ = 0;
      StopFade();
      // Only a finished fade-out hides the window; a finished fade-in leaves it shown.
      ShowWindow(SW_HIDE);
    }
  }
  ApplyFadeLevel();
}

void CSliderStatusUiWnd::ApplyFadeLevel() {
  // Maps 0..255 to an opacity of 0.0..1.0; for example, 128 gives about 0.5.
  if (opacity_) opacity_->setOpacity(fadeLevel_ / 255.0);
}

void CSliderStatusUiWnd::PlaceBar(const RECT& r) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  // For example, a rectangle 1000 wide at left 0 and a bar 400 wide give x 300.
  const int x = r.left + (r.right - r.left - widget->width()) / 2;
  const int y = r.bottom - widget->height() - kBottomGap;
  MoveToScreenPoint(widget, QPoint(x, y));
}

RECT CSliderStatusUiWnd::WindowRect() const {
  const QRect r = ScreenRectOf(GetHostWidget());
  // QRect's right and bottom are inclusive, so left plus width gives RECT's exclusive edge.
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CSliderStatusUiWnd::OnSize(UINT type, QSize size) {
  SOUI::SHostWnd::OnSize(type, size);
  // Skipped when minimized or unchanged, so the region is rebuilt only on a real size change.
  if (type == SIZE_MINIMIZED || size == lastSize_) return;
  const int l = 0;
  const int t = 0;
  const int r = size.width();
  const int b = size.height();
  // A rectangle whose corners are cut by two pixels.
  QRegion region(QRect(QPoint(l, t + 2), QPoint(r - 1, b - 3)));
  // Rows 0 and b-1 span x 2 to r-3, rows 1 and b-2 span 1 to r-2, and rows 2 to b-3 cover the full
  // width. This leaves a two-pixel step at each corner.
  region += QRect(QPoint(l + 2, t), QPoint(r - 3, t));
  region += QRect(QPoint(l + 2, b - 1), QPoint(r - 3, b - 1));
  region += QRect(QPoint(l + 1, t + 1), QPoint(r - 2, t + 1));
  region += QRect(QPoint(l + 1, b - 2), QPoint(r - 2, b - 2));
  // The region is in window coordinates, since l and t are 0.
  SetWindowRgn(region);
  lastSize_ = size;
}

}  // namespace LM
