#pragma once
// A scroll bar: arrows at the ends, a track and a thumb. "vertical" (on by
// default), "min", "max", "page" and "value" set the range; "arrowSize"
// the length of each arrow part (the bar's breadth by default). Clicking an
// arrow moves one line (SB_LINEUP / SB_LINEDOWN), clicking the track one
// page, dragging the thumb tracks (SB_THUMBTRACK, then SB_THUMBPOSITION on
// release); every move fires the scroll event (10004) with its code and the
// new position, and a button release fires SB_ENDSCROLL.

#include "platform/soui/s_window.h"

namespace SOUI {

class SScrollBar : public SWindow {
  SOUI_CLASS_NAME(SScrollBar, SWindow, L"scrollbar")
 public:
  SScrollBar();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  bool IsVertical() const { return vertical_; }
  void SetRange(int minimum, int maximum);
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }
  void SetPage(int page);
  int GetPage() const { return page_; }
  // Clamped to [min, max - page + 1]; returns the position taken.
  int SetPos(int pos);
  int GetPos() const { return pos_; }
  int GetLine() const { return line_; }

  // The parts, in host coordinates.
  enum Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };
  QRect PartRect(Part part) const;
  Part HitTest(const QPoint& pt) const;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  // Moves to `pos` and fires the scroll event with `code`.
  void ScrollTo(int code, int pos);

 private:
  int MaxPos() const;
  int ArrowLength() const;

  bool vertical_ = true;
  int min_ = 0, max_ = 100, page_ = 10, pos_ = 0, line_ = 1;
  int arrowSize_ = -1;
  Part pressed_ = kNone;
  int dragOffset_ = 0;  // from the thumb's start to the press point
};

}  // namespace SOUI
