#pragma once
// The 35 picture types of the file-association page: each name is its check
// box in the layout and the user ini key of its flag, whose setting id comes
// from the settings store's key table.

#include <string>
#include <vector>

namespace LM {

struct ExtensionSetting {
  std::wstring name;  // upper case, as the box and the ini key are named
  int id;
};

// In page order (BMP, ICO, JPG, ... PNM).
const std::vector<ExtensionSetting>& ExtensionSettings();
// The setting id of a name (exact match); -1 when no row has it.
int SettingOfExtension(const std::wstring& name);

}  // namespace LM
