#pragma once
// A window whose content scrolls vertically. The content is its children,
// laid out as usual and moved up by the scroll position, or whatever a
// derived class draws (lists, trees) after setting the range itself.
// While the content is taller than the page a bar "sbWidth" pixels wide
// (10 by default) shows at the right, and the client rectangle leaves it
// out. The wheel moves three lines; dragging the thumb or clicking the
// track moves as a scroll bar does, and every move fires the scroll event
// (10004) with its code and the new position. "viewHeight" fixes the
// content height; "lineSize" is a line in pixels (20 by default).

#include "platform/soui/s_window.h"

namespace SOUI {

class SPanel : public SWindow {
  SOUI_CLASS_NAME(SPanel, SWindow, L"panel")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  // The content height in pixels; the page is the client height.
  void SetScrollRange(int contentHeight);
  int GetScrollRange() const { return range_; }
  int GetScrollPage() const;
  int GetScrollPos() const { return pos_; }
  // Clamped to [0, range - page]; returns the position taken.
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  int GetScrollLine() const { return line_; }
  bool HasScrollBar() const;

  using SWindow::GetClientRect;
  QRect GetClientRect() const override;
  QRect GetScrollBarRect() const;
  QRect GetThumbRect() const;

  void UpdateChildrenPosition() override;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  BOOL OnMouseWheel(UINT flags, short delta, QPoint pt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnSize(UINT type, QSize size) override;
  // Called for every move; the default fires the scroll event.
  virtual void OnScroll(int code, int pos);
  // Draws the bar over whatever the class drew.
  void DrawScrollBar(SRenderTarget* rt);
  void ScrollBy(int code, int delta);

 private:
  int range_ = 0;
  int pos_ = 0;
  int line_ = 20;
  int sbWidth_ = 10;
  int viewHeight_ = -1;
  bool dragging_ = false;
  int dragOffset_ = 0;
  bool laying_ = false;
};

}  // namespace SOUI
