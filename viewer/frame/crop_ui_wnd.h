#pragma once
// The crop mode's bar: "cancel" leaves crop mode, "ok" (save as) saves the
// selected part of the picture; their captions are language texts, set
// again on a language switch. A 140 × 26 translucent child overlay of the
// main window (see overlay_placement.h) drawn by a layered drawer; the crop
// selection places, shows and hides it.
//
// "ok" answers at the press, but the save (a modal dialog) runs after the
// press has been handled; until it ends the bar is busy and ignores the
// mouse.

#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "viewer/frame/layered_ui_drawer.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class CCropUiWnd : public QWidget, public IViewCropBar, public IButtonElemntCallback {
 public:
  static constexpr int kWidth = 140;
  static constexpr int kHeight = 26;
  static constexpr const wchar_t* kCancel = L"cancel";
  static constexpr const wchar_t* kOk = L"ok";
  static constexpr const wchar_t* kCancelKey = L"IDS_MAINAPP_CROP_CANCEL";
  static constexpr const wchar_t* kOkKey = L"IDS_MAINAPP_CROP_SAVEAS";

  explicit CCropUiWnd(CImagePreviewView* view);
  ~CCropUiWnd() override;
  CCropUiWnd(const CCropUiWnd&) = delete;
  CCropUiWnd& operator=(const CCropUiWnd&) = delete;

  // Makes the hidden bar over the owner's top-level window with its two
  // buttons. False when the owner is not a live window.
  bool Create(HWND owner);
  HWND GetHwnd() const { return hwnd_; }
  const CLayeredUiDrawer& Drawer() const { return drawer_; }

  // IButtonElemntCallback.
  void OnElementClick(const std::wstring& name) override;

  // The buttons' captions in their order ("cancel", "ok").
  std::vector<std::wstring> Captions() const;

  // IViewCropBar.
  void RefreshTexts() override;
  void Show(bool visible) override;
  bool IsShown() const override { return isVisible(); }
  void MoveTo(POINT screenTopLeft) override;
  SIZE BarSize() const override { return SIZE{kWidth, kHeight}; }
  void SetBusy(bool busy) override { busy_ = busy; }
  bool IsBusy() const override { return busy_; }
  QImage DimmingPicture() const override;
  RECT WindowRect() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void BuildElements();
  void LogTexts() const;

  CLayeredUiDrawer drawer_;
  QImage background_;
  QImage cancelPictures_[3];
  QImage okPictures_[3];
  bool busy_ = false;
  CImagePreviewView* view_;
  HWND hwnd_ = nullptr;
};

}  // namespace LM
