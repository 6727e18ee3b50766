#pragma once
// The window messages the shadow follows its parent by, with the values the
// system's code speaks in. Kept here until the platform's message list holds
// them.

#include "platform/win/ui/window_messages.h"

namespace LM::edge {

constexpr UINT kWmMove = 0x0003;
constexpr UINT kWmSize = 0x0005;
constexpr UINT kWmShowWindow = 0x0018;
constexpr UINT kWmNcDestroy = 0x0082;
constexpr UINT kWmExitSizeMove = 0x0232;

// wParam of kWmSize.
constexpr WPARAM kSizeRestored = 0;
constexpr WPARAM kSizeMinimized = 1;
constexpr WPARAM kSizeMaximized = 2;

constexpr LPARAM MakeSizeParam(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                             ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}

}  // namespace LM::edge
