#pragma once
// A hook through which tests drive a whole viewer process from outside.
// Without its environment variable it installs nothing.
//
// LUMO_MAIN_FRAME_KEYS_AFTER_OPEN: comma-separated entries run in order
// once the window handled its first open request:
//   a key name as Qt writes it ("Right", "Delete", "Return"), typed into
//     the focused widget, else the image view;
//   Menu:<id>      the image view's context-menu item <id>, as if chosen;
//   AppMenu:<id>   the application menu's item <id>;
//   TrayMenu:<id>  the tray menu's item <id>;
//   Click:<name>   a click on the main window's control of that name;
//   Hover:<name>   the pointer moved onto the centre of that control; logs
//     "Test hook: hovering <name> at <x> <y> <w> <h>; toolbox popup window
//     <native id>" (the control's screen rectangle; 0 for no popup).
// While it is set, the window logs what it shows after every open request
// and after the entries: "Test hook: showing <path>; title <title>; window
// <hidden|minimised|shown>".
// LUMO_LOG_PROGRAM_LIST_CHANGES (any value): logs "Test hook: the desktop's
// program list changed" each time the desktop reports a change of its
// programs (after which the viewer's lookups see it).

namespace LM {

class CMainFrameWnd;

void InstallMainWindowTestHooks(CMainFrameWnd& window);

}  // namespace LM
