#pragma once
// The updater's two ways of running: silent ("-auto", ignoring case: no
// window, and only when the user chose automatic updates) and the notice
// window. Both return the program's exit code, 0 in every case.

#include <string>
#include <vector>

// Any argument equal to `name` ignoring ASCII case.
bool HasCommandLineArg(const std::vector<std::string>& args, const std::string& name);

int RunSilent();
int RunWindow();
