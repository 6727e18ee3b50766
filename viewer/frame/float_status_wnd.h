#pragma once
// A floating copy of the main window's picture buttons (fit, zoom in, zoom
// out, previous, slide show, next, rotate left, rotate right, delete). The
// image view makes it hidden with its other popups and keeps its tooltips
// in the current language; nothing shows it, and it acts on no click.
//
// A translucent child overlay of the main window (see overlay_placement.h).

#include <array>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class IPreviewHost;

class CFloatStatusWnd : public SOUI::SHostWnd, public IViewPopup {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_FLOAT_STATUS_WND";
  static constexpr int kButtonCount = 9;
  // Its distance from the bottom of the view when docked there.
  static constexpr int kDockHeight = 43;
  struct Button {
    const wchar_t* name;
    const wchar_t* tipKey;
  };
  static const std::array<Button, kButtonCount> kButtons;

  CFloatStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view);
  ~CFloatStatusWnd() override;

  // Creates the hidden bar over the owner's top-level window with its
  // layout. False when it exists already or the owner is not a live window.
  bool CreateBar(HWND owner);

  void ApplyTexts();
  // The rectangle's width, its own height, at (0, 0) of its parent.
  void MatchOwnerWidth(const RECT& rect);
  // As wide as the view, its top 43 px above the view's bottom.
  void DockToOwnerBottom();
  // Null when the layout lacks that button.
  SOUI::SWindow* ButtonAt(int index) const { return buttons_[index]; }
  IPreviewHost* MainWnd() const { return mainWnd_; }

  // IViewPopup.
  void RefreshTexts() override;
  RECT WindowRect() const override;

  // Every event is left to others: the bar acts on nothing.
  BOOL _HandleEvent(SOUI::EventArgs*) override { return FALSE; }

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  IPreviewHost* mainWnd_;
  CImagePreviewView* view_;
  std::array<SOUI::SWindow*, kButtonCount> buttons_{};
};

}  // namespace LM
