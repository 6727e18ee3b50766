#pragma once
// One installable file of the plug-in and skin rule file: where it comes
// from, its expected digest and the folder macro it belongs in.

#include <string>

#include "assist/plugin_folders.h"

namespace LM::assist {

class PluginItem {
 public:
  PluginItem() = default;
  PluginItem(std::wstring file_name, std::wstring url, std::wstring hash,
             std::wstring zip_file_name, std::wstring path_macro);

  // True when FileName can only name a file directly inside the target
  // folder: not empty, at most 255 bytes, no separator, no ".." and no NUL.
  bool HasPlainFileName() const;

  std::wstring FileName;
  std::wstring Url;
  // ZipFileHash of a skin, DLLFileHash of a plug-in.
  std::wstring Hash;
  // Kept as the rule file gives it; downloads are stored under fixed names.
  std::wstring ZipFileName;
  PluginFolders Folders;
};

}  // namespace LM::assist
