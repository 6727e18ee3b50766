/*
 * Wraps a raw window message as an input event, stamping it with a millisecond time and the cursor
 * position. It classifies the message as a move, drag, press, release, key, wheel or exit.
 * Character lookups prefer a character given at construction, then the code of a character
 * message, then a US-layout mapping from key code and modifier bits. ModifierBitsOf turns Qt
 * modifiers into the same bits that Accelerator and UsLayoutCharacter read.
 */
#include "viewer/view/input_event.h"

#include <chrono>

#include <QCursor>
#include <QGuiApplication>

#include "platform/win/ui/window_messages.h"

namespace LM {
namespace {

constexpr WPARAM kAnyMouseButton = 0x73;  // MK_L/R/MBUTTON, MK_XBUTTON1/2
// Non-client counterparts of mouse move and mouse leave, which TypeOf treats like their
// client-area messages.
constexpr UINT kNcMouseMove = 0xA0;
constexpr UINT kNcMouseLeave = 0x2A2;

// Message codes that TypeOf counts as a press. A code in neither this list nor the release list
// falls through to the key, wheel and leave checks.
bool IsButtonDown(UINT message) {
  switch (message) {
    case 161: case 163: case 164: case 166: case 167: case 169: case 171: case 173:
    case 513: case 515: case 516: case 518: case 519: case 521: case 523: case 525:
      return true;
    default:
      return false;
  }
}

bool IsButtonUp(UINT message) {
  switch (message) {
    case 162: case 165: case 168: case 172: case 514: case 517: case 520: case 524:
      return true;
    default:
      return false;
  }
}

// The symbols above the digit keys 0 to 9.
constexpr wchar_t kShiftedDigits[] = L")!@#$%^&*(";

// Keys outside letters and digits: {key, plain, with Shift}.
struct KeyCharacters {
  std::int32_t key;
  wchar_t plain;
  wchar_t shifted;
};
// Searched by a linear scan in UsLayoutCharacter. A key that gives the same character with or
// without Shift has it in both columns.
constexpr KeyCharacters kPunctuation[] = {
    {0x6A, L'*', L'*'}, {0x6B, L'+', L'+'}, {0x6D, L'-', L'-'}, {0x6E, L'.', L'.'},
    {0x6F, L'/', L'/'}, {0xBA, L';', L':'}, {0xBB, L'=', L'+'}, {0xBC, L',', L'<'},
    {0xBD, L'-', L'_'}, {0xBE, L'.', L'>'}, {0xBF, L'/', L'?'}, {0xC0, L'`', L'~'},
    {0xDB, L'[', L'{'}, {0xDC, L'\\', L'|'}, {0xDD, L']', L'}'}, {0xDE, L'\'', L'"'},
};

// Only reached with Ctrl held on a key that is not a letter. Any key not listed yields 0, meaning
// no character.
wchar_t ControlCharacter(std::int32_t key, bool shift) {
  if (shift) {
    if (key == '6') return 30;
    if (key == 0xBD) return 31;
    return 0;
  }
  switch (key) {
    case 0x0D: return 10;
    case 0xDB: return 27;
    case 0xDC: return 28;
    case 0xDD: return 29;
    default: return 0;
  }
}

// steady_clock has an arbitrary epoch, so the value is only good for differences. The cast keeps
// the low 32 bits, which wrap about every 49.7 days.
DWORD MonotonicMilliseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

CInputEvent::CInputEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         std::int32_t modifiers, wchar_t character, wchar_t plainCharacter)
    : window_(window),
      message_(message),
      wParam_(wParam),
      lParam_(lParam),
      time_(MonotonicMilliseconds()),
      type_(TypeOf(message, wParam)),
      modifiers_(modifiers),
      character_(character),
      plainCharacter_(plainCharacter) {
  // The pointer is the window system's: only with an application to ask.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QPoint pos = QCursor::pos();
    cursor_ = POINT{pos.x(), pos.y()};
  }
}

// The checks run in order: the non-client move first, then WM_MOUSEMOVE, which button bits in
// wParam turn into a drag, then the press and release lists, then key, wheel and leave messages.
// WM_CHAR counts as a key press, and any other message is kNone.
CInputEvent::Type CInputEvent::TypeOf(UINT message, WPARAM wParam) {
  if (message == kNcMouseMove) return kMoved;
  if (message == WM_MOUSEMOVE) return (wParam & kAnyMouseButton) ? kDragged : kMoved;
  if (IsButtonDown(message)) return kPressed;
  if (IsButtonUp(message)) return kReleased;
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN: return kKeyPressed;
    case WM_KEYUP:
    case WM_SYSKEYUP: return kKeyReleased;
    case WM_MOUSEWHEEL: return kWheel;
    case kNcMouseLeave:
    case WM_MOUSELEAVE: return kExited;
    default: return kNone;
  }
}

// The character given to the constructor wins if nonzero; for WM_CHAR the key code is the
// character; otherwise the US-layout mapping runs with all modifier bits.
wchar_t CInputEvent::Character() const {
  if (character_ != 0) return character_;
  if (message_ == WM_CHAR) return static_cast<wchar_t>(KeyCode());
  return UsLayoutCharacter(KeyCode(), modifiers_);
}

wchar_t CInputEvent::PlainCharacter() const {
  if (plainCharacter_ != 0) return plainCharacter_;
  if (message_ == WM_CHAR) return static_cast<wchar_t>(KeyCode());
  // Passes only the Shift bit, so Ctrl and Caps Lock are ignored: Ctrl+Shift+A gives 'A' here, not
  // a control character.
  return UsLayoutCharacter(KeyCode(), modifiers_ & CAccelerator::kShift);
}

// Keeps only Shift, Ctrl and Alt, so Caps Lock or any other bit never changes which accelerator
// matches.
CAccelerator CInputEvent::Accelerator() const {
  return CAccelerator(KeyCode(), modifiers_ & (CAccelerator::kShift | CAccelerator::kCtrl |
                                               CAccelerator::kAlt));
}

wchar_t UsLayoutCharacter(std::int32_t key, std::int32_t modifiers) {
  const bool shift = (modifiers & CAccelerator::kShift) != 0;
  const bool ctrl = (modifiers & CAccelerator::kCtrl) != 0;
  const bool caps = (modifiers & CAccelerator::kCapsLock) != 0;
  if (key >= 'A' && key <= 'Z') {
    // Ctrl plus a letter gives the letter's position: 'A' (65) becomes 1, 'Z' becomes 26.
    if (ctrl) return static_cast<wchar_t>(key - 64);
    // Shift and Caps Lock cancel out. Either one alone gives the upper-case key code, while both
    // or neither add 32 for lower case, so Shift+Caps+Q gives 'q'.
    return static_cast<wchar_t>(shift != caps ? key : key + ('a' - 'A'));
  }
  if (ctrl) return ControlCharacter(key, shift);
  if (key == 0x09 || key == 0x0D || key == 0x20) return static_cast<wchar_t>(key);
  // Shift+'2' indexes kShiftedDigits at 2 and gives '@'.
  if (key >= '0' && key <= '9') return shift ? kShiftedDigits[key - '0'] : static_cast<wchar_t>(key);
  // Keys 0x60 to 0x69 map to digits by offset with or without Shift, so 0x63 gives '3'.
  if (key >= 0x60 && key <= 0x69) return static_cast<wchar_t>(L'0' + (key - 0x60));
  for (const KeyCharacters& entry : kPunctuation) {
    if (entry.key == key) return shift ? entry.shifted : entry.plain;
  }
  // 0 means the key has no character in this layout.
  return 0;
}

// Only Shift, Ctrl and Alt are set here and kCapsLock never is, so a caller that wants Caps Lock
// applied in UsLayoutCharacter must add that bit itself.
std::int32_t ModifierBitsOf(Qt::KeyboardModifiers modifiers) {
  std::int32_t bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= CAccelerator::kShift;
  if (modifiers & Qt::ControlModifier) bits |= CAccelerator::kCtrl;
  if (modifiers & Qt::AltModifier) bits |= CAccelerator::kAlt;
  return bits;
}

}  // namespace LM
