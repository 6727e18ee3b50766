#pragma once
// A push button: its skin shows the state; a click (press and release
// inside) or Space/Enter while focused fires the command event.
//
// With "animate" on, entering or leaving hover fades the skin from the state
// it left into the new one: the fade's opacity climbs from 0 to 255 in steps
// of 5 on a 10 ms timer; 255 means no fade is running.

#include "platform/soui/s_window.h"

namespace SOUI {

class SButton : public SWindow {
  SOUI_CLASS_NAME(SButton, SWindow, L"button")
 public:
  static constexpr UINT kFadeTimerId = 1125;
  static constexpr int kFadeStep = 5;
  static constexpr UINT kFadeTickMs = 10;

  SButton();

  // "animate": the hover fade switch (off by default); it does not repaint.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  BOOL IsAnimate() const { return animate_; }
  // The fade's opacity; 255 when none runs.
  BYTE GetFadeAlpha() const { return fadeAlpha_; }
  // The state index the fade comes from (meaningful while one runs).
  int GetFadeFromIndex() const { return fadeFrom_; }
  // Ends a running fade at once: the current state shows in full.
  void StopCurAnimate();

 protected:
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnStateChanged(DWORD oldState, DWORD newState) override;
  void OnTimer(UINT id) override;
  void OnDestroy() override;
  void OnPaint(SRenderTarget* rt) override;
  // The click itself; a check box toggles here before the command goes out.
  virtual void OnClick();

 private:
  BOOL animate_ = FALSE;
  BYTE fadeAlpha_ = 255;
  int fadeFrom_ = 0;
};

}  // namespace SOUI
