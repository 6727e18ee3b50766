#pragma once
// The pen window shown while a drawing tool is on: three pen sizes, twelve
// colours and a square showing the current colour. Picks are sent to the
// capture window as WM_CAP_PEN_SIZE and WM_CAP_PEN_COLOR.

#include "capture/tool_bar_wnd.h"
#include "capture/wnd_impl.h"
#include "platform/win/win_types.h"

namespace LM::capture {

class CColorWnd : public CWndImpl {
 public:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 34;
  static COLORREF ColourOf(int id);  // 0..11

  CColorWnd(QWidget* capture, HWND owner);

  COLORREF current_colour() const { return colour_; }
  CToolBarWnd* sizes() const { return sizes_; }
  CToolBarWnd* colours() const { return colours_; }
  QWidget* preview() const { return preview_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PickSize(int id);
  void PickColour(int id);

  HWND owner_;
  CToolBarWnd* sizes_ = nullptr;
  CToolBarWnd* colours_ = nullptr;
  QWidget* preview_ = nullptr;
  COLORREF colour_ = RGB(255, 0, 0);
};

}  // namespace LM::capture
