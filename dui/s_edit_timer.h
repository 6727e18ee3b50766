#pragma once
// One numeric field of the time picker: a value kept between a minimum and a
// maximum, stepped by the picker's spin buttons. Typing accepts digits (and a
// '.' that only moves on); a third character or a '.' moves to the next field.

#include <string>

#include "platform/soui/s_edit.h"

namespace SOUI {

class STimePickerCtrl;

class SEditTimer : public SEdit {
  SOUI_CLASS_NAME(SEditTimer, SEdit, L"timeredit")
 public:
  SEditTimer();

  void SetOwner(STimePickerCtrl* owner) { owner_ = owner; }
  void SetValue(int value);  // writes it, "0%d" below 10
  int GetValue() const { return value_; }
  void StepDown();
  void StepUp();
  void SetMaximum(int maximum) { maximum_ = maximum; }
  int GetMaximum() const { return maximum_; }
  // What leaving the field does: clamps above the maximum, pads 0-9.
  void Normalize();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFieldFocus();
  void OnFieldChanged();

  STimePickerCtrl* owner_ = nullptr;
  bool savedInputMethod_ = false;
  bool inputMethodDetached_ = false;
  int maximum_ = 60;
  int minimum_ = 0;
  int value_ = 0;
  int step_ = 1;
};

}  // namespace SOUI
