#pragma once
// Where the settings store keeps its ini files. The user ini lives in the
// folder "LumoImageboxUser" under the configuration folder ($XDG_CONFIG_HOME,
// else ~/.config). The ini beside the program is read from the program
// folder; where that folder may not be written (an installed copy), its
// changes go to a user copy under $XDG_CONFIG_HOME/LumoImagebox/, which
// overlays it on read.

#include <string>

namespace LM {

inline constexpr const wchar_t* kUserIniName = L"LumoImageboxUser.ini";

// The user settings folder, ending with "/"; empty when there is no home.
std::wstring UserSettingsFolderPath();
// The user copy of the program-folder ini; empty when there is no home.
std::wstring ProgramIniUserCopyPath();

// Creates the folder and its missing parents, private to the user. True when
// it exists as a folder afterwards.
bool EnsureFolder(const std::wstring& folder);
bool FolderExists(const std::wstring& folder);

}  // namespace LM
