#pragma once
// Monitor and screen rectangles, in virtual-screen coordinates (a monitor
// left of or above the primary one starts at negative coordinates).
//
// UI thread only, with the application object alive; without one there are
// no screens and every rectangle is empty.

#include <vector>

#include "platform/win/win_types.h"

class QWidget;

namespace LM {

// The monitor with the largest area when there is more than one (the first
// of equal ones wins, primary or not); otherwise, or when that monitor has
// no width, the origin and the primary screen's size.
RECT DesktopRectOf(const std::vector<RECT>& monitors, const RECT& primary);

void GetDesktopRect(RECT& rect);
// The bounding rectangle of all monitors.
void GetVirtualScreenRect(RECT& rect);
// The full rectangle, or the part left free by panels and docks, of the
// monitor that holds the window; the primary monitor's for a null or stale
// window. False (and an empty rectangle) when there is no screen at all.
bool GetWindowMonitorRect(HWND window, RECT& rect);
bool GetWindowMonitorRect(const QWidget* window, RECT& rect);
bool GetWindowWorkArea(HWND window, RECT& rect);
bool GetWindowWorkArea(const QWidget* window, RECT& rect);
bool HasMultipleMonitors();

}  // namespace LM
