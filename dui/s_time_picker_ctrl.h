#pragma once
// A time of day (or a duration) as three numeric fields, hours:minutes:
// seconds, with a pair of spin buttons at the right that step the field
// that last had the focus. Attributes "upSkin" and "downSkin" replace the
// spin buttons' looks (built-in arrows drawn by code by default).

#include <cstdint>
#include <string>

#include "platform/soui/s_window.h"

namespace SOUI {

class SEditTimer;

class STimePickerCtrl : public SWindow {
  SOUI_CLASS_NAME(STimePickerCtrl, SWindow, L"timepicker")
 public:
  STimePickerCtrl();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;

  // The value as UTC; a value the C library cannot convert changes nothing.
  void SetTime(int64_t time);
  void SetTimeText(const std::wstring& text);
  void SetTimeParts(int hours, int minutes, int seconds);
  std::wstring GetTimeText() const;
  void GetTimeParts(int* hours, int* minutes, int* seconds) const;

  SEditTimer* GetField(int index) const { return fields_[index]; }
  SEditTimer* GetActiveField() const { return active_; }
  void SetActiveField(SEditTimer* field) { active_ = field; }
  // -1 outside, 0 the upper (up) half, 1 the lower (down) half.
  int GetSpinPart() const { return spinPart_; }
  // Steps the active field by the spin part under the mouse.
  void Step();

  static constexpr UINT kRepeatTimer = 1;
  static constexpr UINT kRepeatMs = 200;

 protected:
  int OnCreate(void* createStruct) override;
  void UpdateChildrenPosition() override;
  void OnPaint(SRenderTarget* rt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonDblClk(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnTimer(UINT id) override;
  void OnStateChanged(DWORD oldState, DWORD newState) override;
  void OnColorize(COLORREF color) override;

 private:
  int FieldWidth() const;
  void StartRepeat();

  SAutoRefPtr<SSkinObjBase> upSkin_;
  SAutoRefPtr<SSkinObjBase> downSkin_;
  SEditTimer* fields_[3] = {nullptr, nullptr, nullptr};
  SEditTimer* active_ = nullptr;
  int spinPart_ = -1;
  int hours_ = 0;
  int minutes_ = 0;
  int seconds_ = 0;
};

}  // namespace SOUI
