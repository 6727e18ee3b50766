#pragma once
// A hook through which tests drive a whole viewer process from outside.
// Without its environment variable it installs nothing.
//
// LUMO_MAIN_FRAME_KEYS_AFTER_OPEN: key names as Qt writes them ("Right",
// "Left,Left", "Return"), typed into the window once it handled its first
// open request. While it is set, the window logs what it shows after every
// open request and after the keys: "Test hook: showing <path>; title <title>".

namespace LM {

class CMainFrameWnd;

void InstallMainWindowTestHooks(CMainFrameWnd& window);

}  // namespace LM
