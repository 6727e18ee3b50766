/*
 * A numeric time field that filters its editor's events. Focus turns the input method off and
 * tells the owning picker which field is active. Losing focus restores the input method and
 * normalizes the text. Key presses admit only digits and '.', and move focus to the next sibling
 * field once the text passes two characters or on '.'. Edits keep value_ in step with text that
 * parses within range, and SetValue and the step methods write padded text back.
 */
#include "dui/s_edit_timer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "dui/s_time_picker_ctrl.h"
#include "platform/soui/event_args.h"

namespace SOUI {
namespace {

// Decimal digits at the start, as the C library reads them; 0 for none.
int ParseDecimal(const std::wstring& text) {
  try {
    // std::stoi skips leading white space and stops at the first non-digit, so "7a" gives 7. Text
    // with no digits, or out of int range, throws and gives 0.
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

SEditTimer::SEditTimer() {
  GetEditor()->installEventFilter(this);
  subscribeEvent(EventRENotify::EventID, [this](EventArgs*) {
    OnFieldChanged();
    return false;
  });
}

void SEditTimer::SetValue(int value) {
  value_ = value;
  // Values below 10 get a leading zero, so 7 is written as "07".
  const std::wstring text = value < 10 ? L"0" + std::to_wstring(value) : std::to_wstring(value);
  SetWindowText(text);
  SetSel(static_cast<int>(text.size()), 0);
}

// A step that would leave the range keeps the current value but still rewrites the text.
void SEditTimer::StepDown() { SetValue(value_ - step_ < minimum_ ? value_ : value_ - step_); }

void SEditTimer::StepUp() { SetValue(value_ + step_ > maximum_ ? value_ : value_ + step_); }

void SEditTimer::Normalize() {
  const int value = ParseDecimal(GetWindowText());
  // Some examples: "5" becomes "05"; 75 with maximum 60 becomes 60; negative values and 10 up to
  // the maximum stay as typed.
  if (value > maximum_) {
    SetValue(maximum_);
  } else if (value >= 0 && value <= 9) {
    SetValue(value);
  }
}

void SEditTimer::OnFieldChanged() {
  const int value = ParseDecimal(GetWindowText());
  // Out-of-range text leaves value_ at its last good value, so steps start from there.
  if (value >= minimum_ && value <= maximum_) value_ = value;
}

void SEditTimer::OnFieldFocus() {
  // The field takes digits only: no input method composes in it.
  QWidget* editor = GetEditor();
  // The flag stops a second FocusIn from saving the already-disabled state as the one to restore.
  if (!inputMethodDetached_) {
    savedInputMethod_ = editor->testAttribute(Qt::WA_InputMethodEnabled);
    editor->setAttribute(Qt::WA_InputMethodEnabled, false);
    inputMethodDetached_ = true;
  }
  if (owner_) owner_->SetActiveField(this);
}

bool SEditTimer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != GetEditor()) return SEdit::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      OnFieldFocus();
      break;
    case QEvent::FocusOut:
      if (inputMethodDetached_) {
        GetEditor()->setAttribute(Qt::WA_InputMethodEnabled, savedInputMethod_);
        inputMethodDetached_ = false;
      }
      Normalize();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Keys without exactly one printable character, such as Backspace or the arrows, go on to
      // the editor.
      if (text.size() != 1 || !text[0].isPrint()) break;  // editing keys stay the editor's
      const QChar ch = text[0];
      const bool dot = ch == u'.';
      // Any other printable character is swallowed.
      if (!dot && !(ch >= u'0' && ch <= u'9')) return true;
      // The digit is handed to the editor here, so the text already holds it when its length is
      // checked. Returning true afterwards stops a second delivery.
      if (!dot) static_cast<QObject*>(GetEditor())->event(event);
      // The '.' itself is never inserted. Focus moves only when the next sibling is a time field,
      // so the last field keeps focus.
      if (GetWindowText().size() > 2 || dot) {
        auto* next = dynamic_cast<SEditTimer*>(GetNextSibling());
        if (next) next->GetEditor()->setFocus();
      }
      return true;
    }
    default:
      break;
  }
  return SEdit::eventFilter(watched, event);
}

}  // namespace SOUI
