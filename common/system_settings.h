#pragma once
// Where the program lives, per-user autostart, and starting other programs.

#include <string>

#include "platform/win/win_types.h"

namespace LM {

// The folder of a module, ending with "/". The module is a loader handle (as
// CLibraryModule holds it) or any address inside the module; null means the
// executable. Empty when the module is unknown.
std::wstring GetModuleFolder(HMODULE module = nullptr);
std::wstring GetExeFolder();
// Full path of the executable; empty when the system cannot tell.
std::wstring GetExePath();

// The primary screen's size as the window system reports it now; 0 without
// a display. Windowing code that runs the toolkit asks the platform layer's
// monitors instead (platform/win/ui/monitors.h).
int GetDesktopWidth();
int GetDesktopHeight();

// Starts the command at login through the desktop's autostart folder, as the
// entry "<valueName>.desktop". Disabling an entry that is not there gives
// false, unless there is no autostart folder at all.
bool SetAutoRun(const std::wstring& command, const std::wstring& valueName, bool enable);

// Starts a Windows-style command line without a shell and without waiting;
// true when the program started.
bool RunCommandLine(const std::wstring& commandLine);
// Starts file with the parameters split by the Windows rules; the file is the
// program as a whole, even with blanks in it. Windows can be shown or hidden
// on request there, not here, so show has no effect. 0 or an errno value.
DWORD LaunchProcess(const std::wstring& file, const std::wstring& parameters, bool show);

}  // namespace LM
