#pragma once
// The three "plugins" folders a rule file names by macro instead of by path.
//
// Downloaded add-ons never go beside the program (usually not writable, and
// shared by every user): index 0 and 2 are the user's data folder
// ($XDG_DATA_HOME/LumoImagebox/plugins), whose extended skin package the
// skin loader takes before the program folder's; index 1 is the user's cache
// ($XDG_CACHE_HOME/LumoImagebox/plugins). Every folder is private (0700).

#include <map>
#include <string>

namespace LM::assist {

struct PluginPathMacro {
  int index;
  const wchar_t* macro;
};

inline constexpr PluginPathMacro PluginPathMacros[] = {
    {0, L"%PLUGIN_APPDIR%"},
    {1, L"%PLUGIN_TEMP%"},
    {2, L"%PLUGIN_APPDATA%"},
};

// The index of the first macro that begins with `text` (any case); 0 when
// none does.
int GetPluginMacroIndex(const std::wstring& text);

class PluginFolders {
 public:
  PluginFolders();
  explicit PluginFolders(std::wstring macro);

  // Works the three folders out again and creates the missing ones.
  void Resolve();
  // The folder of the macro; empty for an empty macro or a folder that
  // could not be worked out (no home). Ends without a separator.
  std::wstring GetPath() const;

  const std::wstring& macro() const { return macro_; }
  const std::map<int, std::wstring>& folders() const { return folders_; }

  // The folder of `index`, worked out without creating anything; empty when
  // unknown.
  static std::wstring FolderFor(int index);

 private:
  std::wstring macro_;
  std::map<int, std::wstring> folders_;
};

}  // namespace LM::assist
