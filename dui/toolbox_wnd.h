#pragma once
// The small popup that holds the footer tool bar of recommended programs.
// The main window makes it once, hidden, and shows it beside its toolbox
// button while the pointer rests there; it hides itself when the pointer
// leaves it or another window takes the activation. Icons the bar's
// downloader fetches arrive here and go onto their buttons, shown or not.
// UI thread only.

#include <memory>

#include "platform/soui/s_host_wnd.h"

namespace SOUI {
class ToolboxBarWindow;
}

namespace LM {

class EventUpdateFootbarExtBtn;
class IToolboxOwner;

class CToolboxWnd : public SOUI::SHostWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_TOOLBOX_DLG";
  // The layout's tool bar control.
  static constexpr const wchar_t* kBarName = L"layoutToolbar";

  // owner: the window that made the popup (not owned); when it is a
  // toolbox owner, the bar clears its badge on a download click.
  explicit CToolboxWnd(SOUI::SHostWnd* owner);
  ~CToolboxWnd() override;

  SOUI::SHostWnd* Owner() const { return owner_; }
  // The tool bar of the layout once the popup is initialised; null when
  // the layout has none.
  SOUI::ToolboxBarWindow* Bar() const { return bar_; }

  bool OnUpdateFootbarExtBtn(EventUpdateFootbarExtBtn* event);

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  class HideFilter;
  // Grows the popup to hold the bar's whole column.
  void FitBar();

  SOUI::SHostWnd* owner_;
  SOUI::ToolboxBarWindow* bar_ = nullptr;
  std::unique_ptr<HideFilter> hideFilter_;
  int iconCookie_ = 0;
};

}  // namespace LM
