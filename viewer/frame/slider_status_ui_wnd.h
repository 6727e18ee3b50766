#pragma once
// The slide-show bar near the bottom of the picture: exit, play or pause,
// previous, next, a shorter or longer interval (1 to 20 s), the settings
// program, the position ("pre 3/10 post") and the interval. It fades in and
// out by a level that steps by 5 every 10 ms (timer 1125) and is drawn at
// that level; its corners are cut by two pixels (its window mask).
//
// A translucent child overlay of the main window (see overlay_placement.h);
// the image view shows, hides and places it and tells it of every step.

#include <string>

#include <QSize>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

class QGraphicsOpacityEffect;

namespace LM {

class IPreviewHost;

class CSliderStatusUiWnd : public SOUI::SHostWnd, public IViewSlideBar {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_SLIDE_PLAY_STATUS_WND";
  static constexpr UINT kFadeTimer = 1125;
  static constexpr UINT kFadeIntervalMs = 10;
  static constexpr int kFadeStep = 5;
  static constexpr int kBottomGap = 70;
  static constexpr int kMinSeconds = 1;
  static constexpr int kMaxSeconds = 20;

  // view may be null: the buttons then act on nothing.
  CSliderStatusUiWnd(IPreviewHost* mainWnd, CImagePreviewView* view);
  ~CSliderStatusUiWnd() override;

  // Creates the hidden bar over the owner's top-level window with its
  // layout. False when it exists already or the owner is not a live window.
  bool CreateBar(HWND owner);

  // Fades in (from level 0) or out (from 255); nothing when already heading
  // that way.
  void ShowBar(bool visible);
  // Pause shown exactly when playing.
  void SetPlayButtons(bool playing);
  // Centred on the rectangle, its bottom 70 px above the rectangle's bottom.
  void PlaceBar(const RECT& viewRect);
  void ApplyTexts();
  // One tick of the fade timer.
  void FadeStep();
  int FadeLevel() const { return fadeLevel_; }
  bool IsFading() const { return fadeTimer_ != 0; }
  IPreviewHost* MainWnd() const { return mainWnd_; }

  // IViewSlideBar.
  void Show(bool visible) override { ShowBar(visible); }
  void ShowByHover(bool inBand) override { ShowBar(inBand); }
  void OnSlideShowStart(int intervalSeconds, bool playing) override;
  void UpdatePosition() override;
  void ShowSlideInterval(int seconds) override { ShowInterval(seconds); }
  void RefreshTexts() override;
  void PlaceInView(const RECT& viewRect) override { PlaceBar(viewRect); }
  RECT WindowRect() const override;

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId) override;
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;
  void OnSize(UINT type, QSize size) override;
  // The controls go with the layout.
  void BeforeDestroy() override;

 private:
  // Shows the interval and enables the buttons that can still change it.
  void ShowInterval(int seconds);
  void ShowIntervalUnit();
  void ChangeInterval(int delta);
  void StopFade();
  void ApplyFadeLevel();

  IPreviewHost* mainWnd_;
  CImagePreviewView* view_;
  UINT_PTR fadeTimer_ = 0;
  bool visibleTarget_ = false;
  int fadeLevel_ = 255;
  bool playing_ = false;
  QSize lastSize_;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  SOUI::SWindow* exit_ = nullptr;
  SOUI::SWindow* play_ = nullptr;
  SOUI::SWindow* pause_ = nullptr;
  SOUI::SWindow* next_ = nullptr;
  SOUI::SWindow* prev_ = nullptr;
  SOUI::SWindow* increase_ = nullptr;
  SOUI::SWindow* decrease_ = nullptr;
  SOUI::SWindow* setting_ = nullptr;
  SOUI::SWindow* index_ = nullptr;
  SOUI::SWindow* delta_ = nullptr;
  // The interval's unit, "second" beside 1 and "seconds" beside the rest.
  SOUI::SWindow* unit_ = nullptr;
  int shownSeconds_ = 0;
};

// The interval text's leading decimal digits; 0 when there are none.
int LeadingNumber(const std::wstring& text);

}  // namespace LM
