#pragma once
// A slider: a progress bar with a thumb ("thumbSkin", or a round knob) that
// the mouse drags or a press on the track moves to. Every move by the user
// fires the scroll event (10004) with SB_THUMBTRACK and the value, and the
// release SB_THUMBPOSITION.

#include "platform/soui/s_progress.h"

namespace SOUI {

class SSliderBar : public SProgress {
  SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar")
 public:
  SSliderBar();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QRect GetThumbRect() const;
  // The value a host point stands for.
  int ValueFromPoint(const QPoint& pt) const;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;

 private:
  void MoveTo(int code, int value);
  QSize ThumbSize() const;
  SAutoRefPtr<SSkinObjBase> thumb_;
  bool dragging_ = false;
};

}  // namespace SOUI
