#pragma once
// The button that fades in at the top-right corner of the image view in
// full screen when the pointer comes near: a click ends the slide show, or
// else leaves full screen. Its look is a layered drawer (two skins and the
// label "exit full screen" of the current language); its fade steps the
// drawer's alpha by 5 every 10 ms (timer 1125).
//
// A translucent child overlay of the main window (see overlay_placement.h)
// with a window handle of its own, so its timer is a window timer.

#include <QImage>
#include <QWidget>

#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "viewer/frame/layered_ui_drawer.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class IPreviewHost;

class CExitFullScreenUiWnd : public QWidget, public IViewFadeButton {
 public:
  static constexpr UINT kFadeTimer = 1125;
  static constexpr UINT kFadeIntervalMs = 10;
  static constexpr int kAlphaStep = 5;
  static constexpr COLORREF kLabelColor = 0x959594;
  static constexpr int kLabelOffsetX = 15;
  static constexpr int kLabelOffsetY = -2;

  CExitFullScreenUiWnd(IPreviewHost* mainWnd, CImagePreviewView* view);
  ~CExitFullScreenUiWnd() override;
  CExitFullScreenUiWnd(const CExitFullScreenUiWnd&) = delete;
  CExitFullScreenUiWnd& operator=(const CExitFullScreenUiWnd&) = delete;

  // Makes the hidden button over the owner's top-level window, with its
  // skins and label. False when the owner is not a live window.
  bool Create(HWND owner);
  HWND GetHwnd() const { return hwnd_; }

  void LoadSkins();
  // The label in the current language; the fade goes on as it was.
  void UpdateText();
  // Showing starts from alpha 0 at the top-right corner of the view; hiding
  // fades out from full opacity. Nothing when already heading that way.
  void SetVisible(bool show);
  // One tick of the fade timer.
  void FadeStep();
  // The pointer's flags of the view: 0x200 hover skin, 0x100 normal skin.
  void SetHover(std::uint32_t flags);

  // Replaces the skins (tests and callers with pictures of their own).
  void SetSkins(const QImage& normal, const QImage& hover);
  const CLayeredUiDrawer& Drawer() const { return drawer_; }
  bool IsHoverSkin() const { return !hover_.isNull() && drawer_.GetImage() == hover_; }
  bool IsFading() const { return fadeTimer_ != 0; }

  // IViewFadeButton.
  bool IsShowing() const override { return showing_; }
  bool IsPressed() const override { return pressed_; }
  void FadeIn() override { SetVisible(true); }
  void FadeOut() override { SetVisible(false); }
  void SetHoverPicture(bool hover) override;
  void RefreshTexts() override { UpdateText(); }
  void PlaceInView(const RECT& viewRect) override;
  RECT WindowRect() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void StopFade();
  // The view's rectangle on the screen: the view itself, else where it was
  // last placed.
  RECT ViewRect() const;

  CLayeredUiDrawer drawer_;
  QImage normal_;
  QImage hover_;
  bool pressed_ = false;
  bool showing_ = false;
  UINT_PTR fadeTimer_ = 0;
  IPreviewHost* mainWnd_;
  CImagePreviewView* view_;
  HWND hwnd_ = nullptr;
  RECT placedIn_{};
};

}  // namespace LM
