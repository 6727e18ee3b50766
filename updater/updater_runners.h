#pragma once
// The updater's two ways of running: silent ("-auto", ignoring case: no
// window, and only when the user chose automatic updates) and the notice
// window. Both return the program's exit code, 0 in every case.

#include <string>
#include <vector>

namespace LM {

// The process's arguments, the program path first.
std::vector<std::wstring> GetCommandLineArgs();
// Any argument equal to `name` ignoring ASCII case.
bool HasCommandLineArg(const std::vector<std::wstring>& args, const std::wstring& name);

}  // namespace LM

int RunSilent();
int RunWindow();
