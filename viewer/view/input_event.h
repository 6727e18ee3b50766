#pragma once
// One input message as the key handlers see it: the message itself, what
// kind of input it is, the modifier state when it came and, for keys, the
// character it types on a US keyboard. Key-down handlers build one and hand
// it to the shortcut dispatcher, which reads its accelerator.

#include <cstdint>

#include <QtCore/qnamespace.h>

#include "platform/win/win_types.h"
#include "viewer/view/accelerator.h"

namespace LM {

class CInputEvent {
 public:
  enum Type : int {
    kNone = 0,
    kPressed = 1,
    kDragged = 2,
    kReleased = 3,
    kMoved = 4,
    kExited = 6,
    kKeyPressed = 7,
    kKeyReleased = 8,
    kWheel = 9,
  };

  // Modifiers are CAccelerator's bits (Caps Lock included); the time is the
  // monotonic clock in milliseconds and the cursor the pointer's screen
  // position when the record is built.
  CInputEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t modifiers,
              wchar_t character = 0, wchar_t plainCharacter = 0);

  // The kind of input a message is (mouse moves with a button held drag).
  static Type TypeOf(UINT message, WPARAM wParam);

  HWND Window() const { return window_; }
  UINT Message() const { return message_; }
  WPARAM WParam() const { return wParam_; }
  LPARAM LParam() const { return lParam_; }
  DWORD Time() const { return time_; }
  POINT Cursor() const { return cursor_; }
  Type GetType() const { return type_; }
  std::int32_t Modifiers() const { return modifiers_; }
  // The low 16 bits of wParam: the virtual-key code of a key message.
  std::int32_t KeyCode() const { return static_cast<std::int32_t>(wParam_ & 0xFFFF); }

  // The character given with the record; else for WM_CHAR the key code;
  // else the key's character on a US layout with the record's modifiers.
  wchar_t Character() const;
  // The same from the second character given, with Shift the only
  // modifier that counts.
  wchar_t PlainCharacter() const;
  // The shortcut the key stands for: Shift, Ctrl and Alt only.
  CAccelerator Accelerator() const;

 private:
  HWND window_;
  UINT message_;
  WPARAM wParam_;
  LPARAM lParam_;
  DWORD time_ = 0;
  POINT cursor_{};
  Type type_;
  std::int32_t modifiers_;
  wchar_t character_;
  wchar_t plainCharacter_;
};

// The character a virtual key types on a US keyboard with the modifier
// bits (Shift, Ctrl, Caps Lock); 0 for keys that type none.
wchar_t UsLayoutCharacter(std::int32_t key, std::int32_t modifiers);

// Qt's modifier state as CAccelerator's bits (Shift, Ctrl, Alt).
std::int32_t ModifierBitsOf(Qt::KeyboardModifiers modifiers);

}  // namespace LM
