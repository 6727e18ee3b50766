#pragma once
// The shape shared by the zoom percentage popup and the tip popup: a small
// toolkit window from a layout, with one text control, that the image view
// shows over the picture without ever taking the focus or the mouse. It
// lives as a translucent child overlay of the main window (see
// overlay_placement.h), transparent for mouse and wheel input.

#include <string>

#include <QSize>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class CImagePreviewView;
class IPreviewHost;

class CTextPopupWnd : public SOUI::SHostWnd, public IViewTextPopup {
 public:
  ~CTextPopupWnd() override;

  // Creates the window at its creation size over the owner's top-level
  // window, builds its layout, then gives it its hidden start size. False
  // when it exists already or the owner is not a live window.
  bool CreatePopup(HWND owner);

  // The text of the popup's text control.
  void SetPopupText(const std::wstring& text) override;
  std::wstring GetPopupText() const;
  // Shown or hidden without activation; shown, it goes above the other
  // overlays (with TopMostAllWnd as without it: a child overlay is as high
  // as its window goes).
  void ShowPopup(bool visible) override;
  bool IsPopupVisible() const;
  // Centred horizontally on the rectangle (screen coordinates), its top
  // edge at the rectangle's vertical middle; the size is kept.
  void PlacePopup(const RECT& viewRect);
  // Back to the hidden start size.
  void ResizeToStart();

  // IViewPopup. The layout's language references follow a switch; the
  // text set by SetPopupText is the caller's to set again.
  void RefreshTexts() override;
  void PlaceInView(const RECT& viewRect) override { PlacePopup(viewRect); }
  RECT WindowRect() const override;

  const std::wstring& TextControlName() const { return textControl_; }
  IPreviewHost* GetMainWnd() const { return mainWnd_; }
  CImagePreviewView* GetView() const { return view_; }

 protected:
  CTextPopupWnd(const std::wstring& layout, const std::wstring& textControl, QSize createSize,
                QSize startSize, IPreviewHost* mainWnd, CImagePreviewView* view);

 private:
  // The layouts' text: 13 px, 8 px in from either side.
  static constexpr int kTextPixelSize = 13;
  static constexpr int kTextMargin = 12;
  void FitWidthTo(const std::wstring& text);

  std::wstring textControl_;
  QSize createSize_;
  QSize startSize_;
  IPreviewHost* mainWnd_;
  CImagePreviewView* view_;
};

}  // namespace LM
