#pragma once
// The previous and next buttons that float over the left and right edges
// of the image view. Each draws one of four pictures (normal, hover,
// pressed, disabled) with a constant alpha that it steps by 5 every 10 ms
// (timer 1125) to fade in and out. A press steps the view once and then
// every half second while held (timer 1126).
//
// A translucent child overlay of the main window (see overlay_placement.h)
// with a window handle of its own, so its timers are window timers.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class IPreviewHost;

class CArrowUiWnd : public QWidget, public IViewFadeButton {
 public:
  enum Face : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
  static constexpr UINT kFadeTimer = 1125;
  static constexpr UINT kRepeatTimer = 1126;
  static constexpr UINT kFadeIntervalMs = 10;
  static constexpr UINT kRepeatIntervalMs = 500;
  static constexpr int kAlphaStep = 5;
  static constexpr int kSize = 72;
  static constexpr int kEdgeGap = 10;

  ~CArrowUiWnd() override;
  CArrowUiWnd(const CArrowUiWnd&) = delete;
  CArrowUiWnd& operator=(const CArrowUiWnd&) = delete;

  // Makes the hidden button over the owner's top-level window and loads its
  // pictures. False when the owner is not a live window.
  bool Create(HWND owner);
  HWND GetHwnd() const { return hwnd_; }

  // Fades in (from alpha 0) or out (from alpha 255); nothing when already
  // heading that way.
  void ShowArrow(bool visible);
  // Hover face when the button's hover flag is set, normal face when one of
  // its normal flags is; the view's pointer flags.
  void SetFaceByPointer(std::uint32_t flags);
  // Its side of the view rectangle (screen coordinates), vertically centred.
  void PlaceArrow(const RECT& viewRect);
  // Where the button of that side sits in the view rectangle, so that other
  // popups can keep clear of it.
  static QRect PlaceFor(const RECT& viewRect, bool rightEdge);
  // The left button went up over the view, not over this button.
  void ReleaseElsewhere(POINT screenPoint);

  // Replaces a face (tests and callers with pictures of their own).
  void SetFacePicture(Face face, const QImage& picture);
  Face CurrentFace() const { return face_; }
  int Alpha() const { return alpha_; }
  bool IsFading() const { return fadeTimer_ != 0; }
  bool IsRepeating() const { return repeatTimer_ != 0; }

  // IViewFadeButton.
  bool IsShowing() const override { return shown_; }
  bool IsPressed() const override { return pressed_; }
  void FadeIn() override { ShowArrow(true); }
  void FadeOut() override { ShowArrow(false); }
  void SetHoverPicture(bool hover) override;
  void OnRelease(POINT screenPoint) override { ReleaseElsewhere(screenPoint); }
  void PlaceInView(const RECT& viewRect) override { PlaceArrow(viewRect); }
  RECT WindowRect() const override;

 protected:
  struct Traits {
    const wchar_t* windowName;
    std::array<const wchar_t*, 4> pictures;
    std::uint32_t hoverFlag;
    std::uint32_t normalFlags;
    bool rightEdge;
  };
  // `step` moves the view one picture in the button's direction.
  CArrowUiWnd(const Traits& traits, IPreviewHost* mainWnd, std::function<void()> step);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FadeStep();
  void Step();
  void SetFace(Face face);
  void StartFade();
  void StopTimer(UINT_PTR& id);

  Traits traits_;
  IPreviewHost* mainWnd_;
  std::function<void()> step_;
  HWND hwnd_ = nullptr;
  std::array<QImage, 4> pictures_;
  Face face_ = kNormal;
  int alpha_ = 0;
  bool pressed_ = false;
  bool shown_ = false;
  UINT_PTR fadeTimer_ = 0;
  UINT_PTR repeatTimer_ = 0;
};

}  // namespace LM
