#pragma once
// The message, key and mouse numbers the image view's window procedure
// switches on. Values are the system's own.

#include "platform/win/ui/window_messages.h"
#include "platform/win/win_types.h"

namespace LM::view {

constexpr UINT kCreate = 0x0001;
constexpr UINT kEraseBackground = 0x0014;
constexpr UINT kKeyDown = 0x0100;
constexpr UINT kKeyUp = 0x0101;
constexpr UINT kInitDialog = 0x0110;
constexpr UINT kMouseMove = 0x0200;
constexpr UINT kLButtonDown = 0x0201;
constexpr UINT kLButtonUp = 0x0202;
constexpr UINT kLButtonDblClk = 0x0203;
constexpr UINT kRButtonUp = 0x0205;
constexpr UINT kMouseWheel = 0x020A;
constexpr UINT kDropFiles = 0x0233;
constexpr UINT kMouseLeave = 0x02A3;

constexpr WPARAM kMkControl = 0x0008;

constexpr UINT kVkReturn = 0x0D;
constexpr UINT kVkEscape = 0x1B;
constexpr UINT kVkPrior = 0x21;
constexpr UINT kVkNext = 0x22;
constexpr UINT kVkLeft = 0x25;
constexpr UINT kVkUp = 0x26;
constexpr UINT kVkRight = 0x27;
constexpr UINT kVkDown = 0x28;
constexpr UINT kVkF5 = 0x74;

constexpr LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) |
                             (static_cast<DWORD>(static_cast<WORD>(high)) << 16));
}
// Coordinates are signed: screens left of or above the primary one are
// negative.
constexpr int XFromLParam(LPARAM lp) { return static_cast<short>(lp & 0xFFFF); }
constexpr int YFromLParam(LPARAM lp) { return static_cast<short>((lp >> 16) & 0xFFFF); }
constexpr int WheelDelta(WPARAM wp) { return static_cast<short>((wp >> 16) & 0xFFFF); }

}  // namespace LM::view
