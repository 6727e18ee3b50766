#pragma once
// The capture window's private messages. The tool menu's button n sends
// WM_USER + 1 + n, so the numbers are part of the contract between windows.

#include "platform/win/ui/window_messages.h"

namespace LM::capture {

constexpr UINT WM_CAP_RESET = WM_USER + 1;            // 1025
constexpr UINT WM_CAP_SAVE = WM_USER + 2;             // 1026
constexpr UINT WM_CAP_TOOL_RECT = WM_USER + 3;        // 1027, wParam 0 off, else on
constexpr UINT WM_CAP_TOOL_ELLIPSE = WM_USER + 4;     // 1028
constexpr UINT WM_CAP_TOOL_ARROW = WM_USER + 5;       // 1029
constexpr UINT WM_CAP_TOOL_SCRAWL = WM_USER + 6;      // 1030
constexpr UINT WM_CAP_TOOL_HIGHLIGHT = WM_USER + 7;   // 1031
constexpr UINT WM_CAP_UNDO = WM_USER + 8;             // 1032
constexpr UINT WM_CAP_REDO = WM_USER + 9;             // 1033
constexpr UINT WM_CAP_CANCEL = WM_USER + 10;          // 1034
constexpr UINT WM_CAP_FINISH = WM_USER + 11;          // 1035
constexpr UINT WM_CAP_PEN_SIZE = WM_USER + 12;        // 1036, wParam = size
constexpr UINT WM_CAP_PEN_COLOR = WM_USER + 13;       // 1037, wParam = COLORREF

// Modes of the capture window.
enum CaptureMode : int {
  kModeNone = 0,       // nothing selected: hover snapping or dragging
  kModeSelected = 1,   // the selection can move, resize and finish
  kModeRect = 2,
  kModeEllipse = 3,
  kModeArrow = 4,
  kModeScrawl = 5,
  kModeHighlight = 6,
  kModeSaving = 7,
  kModeEdited = 9,     // strokes made, no tool: the selection is fixed
};

}  // namespace LM::capture
