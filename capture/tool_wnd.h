#pragma once
// The tool menu beside the selection: reset, save, the five drawing tools,
// undo, redo, cancel and finish. Button id n sends the capture window
// WM_USER + 1 + n; of the tool buttons (ids 2-6) at most one is pressed.

#include <QString>

#include "capture/tool_bar_wnd.h"
#include "capture/wnd_impl.h"

namespace LM::capture {

class CToolWnd : public CWndImpl {
 public:
  static constexpr int kWidth = 313;
  static constexpr int kHeight = 28;
  static constexpr int kSlotCount = 13;

  // The tooltip of button id 0..10.
  static QString TooltipOf(int id);

  CToolWnd(QWidget* capture, HWND owner);

  CToolBarWnd* bar() const { return bar_; }
  // What a click on button `id` does (also the capture window's F3-F7).
  void OnCommand(int id);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  HWND owner_;
  CToolBarWnd* bar_ = nullptr;
  unsigned active_tools_ = 0;  // bit k: tool button 2 + k
};

}  // namespace LM::capture
