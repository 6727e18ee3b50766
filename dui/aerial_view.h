#pragma once
// The navigator's drawing surface. The control keeps no picture: its
// listener (the navigator window) paints the thumbnail and the visible
// part's frame through it and takes its mouse input. UI thread only.

#include "platform/soui/s_window.h"
#include "platform/win/ui/render_types.h"
#include "platform/win/win_types.h"

// What the navigator control calls back. Points are in the host window's
// client coordinates, as the toolkit gives them to the control.
class IAerialView {
 public:
  virtual ~IAerialView() = default;
  // Paints into dc; rect is the control's rectangle.
  virtual void Paint(HDC dc, const RECT* rect) = 0;
  virtual bool OnLButtonDown(const POINT* point) = 0;
  virtual bool OnMouseMove(const POINT* point) = 0;
  // The button went up or the pointer left the control.
  virtual bool OnLButtonUp() = 0;
};

namespace SOUI {

class CAerialView : public SWindow {
  SOUI_CLASS_NAME(CAerialView, SWindow, L"aerialview")
 public:
  CAerialView() = default;

  // Not owned; null detaches.
  void SetListener(IAerialView* listener) { listener_ = listener; }
  IAerialView* GetListener() const { return listener_; }

  // Paints the control now rather than at the next paint cycle: the
  // background, then the listener. Nothing happens while the control is not
  // on screen (there is nothing to paint on).
  void Redraw();

 protected:
  void OnPaint(SRenderTarget* rt) override;
  // The listener sees each mouse message first; the base handling (states,
  // hover) follows in every case.
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  IAerialView* listener_ = nullptr;
};

}  // namespace SOUI
