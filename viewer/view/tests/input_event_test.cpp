/*
 * Checks how CInputEvent sorts window messages into kinds of input, how UsLayoutCharacter turns a
 * key code and modifier bits into the character a US layout types, and which character, key code,
 * modifiers and accelerator an event reports. Each test is a table of inputs paired with the
 * expected result, and a failing row prints the inputs that produced it. Modifier bits come from
 * CAccelerator's constants, and Qt's modifier flags are mapped onto the same bits.
 */
#include "viewer/view/input_event.h"

#include <gtest/gtest.h>

#include "platform/win/ui/window_messages.h"

namespace {

using LM::CAccelerator;
using LM::CInputEvent;
using LM::UsLayoutCharacter;

// Short aliases for CAccelerator's modifier bits, passed as the event's modifiers argument; the
// accelerator check further down expects Ctrl together with Alt to equal 12.
constexpr std::int32_t kEvShift = CAccelerator::kShift;
constexpr std::int32_t kEvCtrl = CAccelerator::kCtrl;
constexpr std::int32_t kEvAlt = CAccelerator::kAlt;
constexpr std::int32_t kEvCaps = CAccelerator::kCapsLock;

// Every row is checked twice, through the static TypeOf and through a constructed event's GetType,
// so the constructor must sort each message the same way; for mouse moves, a button bit in wParam
// turns kMoved into kDragged, while a Shift bit alone does not.
TEST(InputEvent, MessagesGiveTheirKindOfInput) {
  const struct {
    UINT message;
    WPARAM wParam;
    CInputEvent::Type type;
  } cases[] = {
      {0xA0, 0x01, CInputEvent::kMoved},  // non-client moves never drag
      {WM_MOUSEMOVE, 0, CInputEvent::kMoved},
      {WM_MOUSEMOVE, 0x04, CInputEvent::kMoved},  // Shift held, no button
      {WM_MOUSEMOVE, 0x01, CInputEvent::kDragged},
      {WM_MOUSEMOVE, 0x40, CInputEvent::kDragged},  // second extra button
      {161, 0, CInputEvent::kPressed},
      {173, 0, CInputEvent::kPressed},
      {WM_LBUTTONDOWN, 0, CInputEvent::kPressed},
      {WM_RBUTTONDBLCLK, 0, CInputEvent::kPressed},
      {525, 0, CInputEvent::kPressed},
      {162, 0, CInputEvent::kReleased},
      {WM_MBUTTONUP, 0, CInputEvent::kReleased},
      {524, 0, CInputEvent::kReleased},
      {WM_KEYDOWN, 'A', CInputEvent::kKeyPressed},
      {WM_CHAR, 'a', CInputEvent::kKeyPressed},
      {WM_SYSKEYDOWN, 'A', CInputEvent::kKeyPressed},
      {WM_KEYUP, 'A', CInputEvent::kKeyReleased},
      {WM_SYSKEYUP, 'A', CInputEvent::kKeyReleased},
      {WM_MOUSEWHEEL, 0, CInputEvent::kWheel},
      {WM_MOUSELEAVE, 0, CInputEvent::kExited},
      {0x2A2, 0, CInputEvent::kExited},
      {WM_MOUSEHOVER, 0, CInputEvent::kNone},
      {WM_TIMER, 0, CInputEvent::kNone},
      {170, 0, CInputEvent::kNone},  // between the non-client buttons
  };
  for (const auto& c : cases) {
    // The streamed message and wParam name the failing row, since the table holds many rows with
    // the same expected type.
    EXPECT_EQ(CInputEvent::TypeOf(c.message, c.wParam), c.type) << c.message << " " << c.wParam;
    EXPECT_EQ(CInputEvent(nullptr, c.message, c.wParam, 0, 0).GetType(), c.type) << c.message;
  }
}

// A zero result means the key types nothing. Caps Lock flips letters but not digits, and with
// Shift it cancels back to lowercase. Alt is ignored. Ctrl on a letter gives the letter's place in
// the alphabet, so 'A' gives 1 and 'Z' gives 26. Ctrl on a key that has no control code gives 0.
TEST(InputEvent, KeysTypeTheirUsLayoutCharacters) {
  const struct {
    std::int32_t key;
    std::int32_t modifiers;
    wchar_t character;
  } cases[] = {
      {'A', 0, L'a'},         {'A', kEvShift, L'A'},         {'A', kEvCaps, L'A'},
      {'Z', kEvShift | kEvCaps, L'z'}, {'A', kEvCtrl, 1},        {'Z', kEvCtrl | kEvShift, 26},
      {'A', kEvAlt, L'a'},      {0x09, 0, L'\t'},            {0x0D, 0, L'\r'},
      {0x20, kEvShift, L' '},   {'1', 0, L'1'},              {'1', kEvShift, L'!'},
      {'2', kEvShift, L'@'},    {'6', kEvShift, L'^'},         {'9', kEvShift, L'('},
      {'0', kEvShift, L')'},    {'5', kEvCaps, L'5'},          {0x60, 0, L'0'},
      {0x69, kEvShift, L'9'},   {0x6A, kEvShift, L'*'},        {0x6B, 0, L'+'},
      {0x6D, 0, L'-'},        {0x6E, 0, L'.'},             {0x6F, 0, L'/'},
      {0xBA, 0, L';'},        {0xBA, kEvShift, L':'},        {0xBB, kEvShift, L'+'},
      {0xBC, kEvShift, L'<'},   {0xBD, kEvShift, L'_'},        {0xBE, kEvShift, L'>'},
      {0xBF, kEvShift, L'?'},   {0xC0, 0, L'`'},             {0xC0, kEvShift, L'~'},
      {0xDB, kEvShift, L'{'},   {0xDC, 0, L'\\'},            {0xDC, kEvShift, L'|'},
      {0xDD, 0, L']'},        {0xDE, 0, L'\''},            {0xDE, kEvShift, L'"'},
      {0x2E, 0, 0},           {0x70, kEvShift, 0},
      // With Ctrl: the control codes a terminal would send.
      {0x0D, kEvCtrl, 10},      {0xDB, kEvCtrl, 27},           {0xDC, kEvCtrl, 28},
      {0xDD, kEvCtrl, 29},      {'1', kEvCtrl, 0},             {0x20, kEvCtrl, 0},
      {'6', kEvCtrl | kEvShift, 30}, {0xBD, kEvCtrl | kEvShift, 31}, {'2', kEvCtrl | kEvShift, 0},
      {0x0D, kEvCtrl | kEvShift, 0},
  };
  for (const auto& c : cases) {
    // Key codes print in hex to match the table.
    EXPECT_EQ(UsLayoutCharacter(c.key, c.modifiers), c.character)
        << std::hex << c.key << " modifiers " << c.modifiers;
  }
}

// A character given to the constructor wins over the layout; WM_CHAR carries its character in
// wParam; otherwise the layout is applied to the key and modifiers.
TEST(InputEvent, GivenCharactersWinAndCharMessagesCarryTheirOwn) {
  EXPECT_EQ(CInputEvent(nullptr, WM_KEYDOWN, 'Q', 0, kEvShift).Character(), L'Q');
  EXPECT_EQ(CInputEvent(nullptr, WM_KEYDOWN, 'Q', 0, kEvShift, L'x').Character(), L'x');
  // A typed character is already what the key made: no layout applies.
  EXPECT_EQ(CInputEvent(nullptr, WM_CHAR, L'\u00e9', 0, kEvShift).Character(), L'\u00e9');
  // The plain character counts Shift only.
  const CInputEvent held(nullptr, WM_KEYDOWN, 'Q', 0, kEvShift | kEvCtrl | kEvCaps);
  // Ctrl turns 'Q', the 17th letter, into control code 17; Caps and Shift make no difference once
  // Ctrl applies.
  EXPECT_EQ(held.Character(), 17);
  // PlainCharacter drops Ctrl and Caps and keeps Shift, so the same event still gives 'Q'.
  EXPECT_EQ(held.PlainCharacter(), L'Q');
  // With Caps alone, the plain character stays lowercase because Caps is not counted.
  EXPECT_EQ(CInputEvent(nullptr, WM_KEYDOWN, 'Q', 0, kEvCaps).PlainCharacter(), L'q');
  // The seventh argument sets the plain character directly, and it overrides the layout's 'q'.
  EXPECT_EQ(CInputEvent(nullptr, WM_KEYDOWN, 'Q', 0, 0, 0, L'y').PlainCharacter(), L'y');
}

TEST(InputEvent, TheAcceleratorIsTheKeyWithShiftCtrlAndAlt) {
  // wParam 0x1004F has bits above 16; the key code keeps only 0x4F.
  const CInputEvent event(nullptr, WM_KEYDOWN, 0x10000 | 0x4F, 0, kEvCtrl | kEvShift | kEvCaps);
  EXPECT_EQ(event.KeyCode(), 0x4F) << "the low 16 bits of wParam";
  // The accelerator keeps Shift, Ctrl and Alt and drops Caps Lock, while Modifiers still reports
  // Caps.
  EXPECT_EQ(event.Accelerator(), CAccelerator(0x4F, kEvCtrl | kEvShift));
  EXPECT_EQ(event.Modifiers(), kEvCtrl | kEvShift | kEvCaps);
  EXPECT_EQ(CInputEvent(nullptr, WM_KEYDOWN, 0x41, 0, kEvCtrl | kEvAlt).Accelerator(),
            CAccelerator(0x41, 12));
  // Qt's Meta and Keypad flags have no bit here and are dropped.
  EXPECT_EQ(LM::ModifierBitsOf(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                               Qt::MetaModifier | Qt::KeypadModifier),
            kEvShift | kEvCtrl | kEvAlt);
}

}  // namespace
