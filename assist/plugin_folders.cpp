/*
 * Works out the folders that the rule-file path macros stand for. GetPluginMacroIndex maps macro
 * text to an index of PluginPathMacros, and FolderFor turns an index into a folder under the
 * user's data or cache folder. Resolve fills folders_ with one folder per index and creates each
 * one, so GetPath is only a lookup afterwards. Indices 0 and 2 both resolve to the same data
 * folder.
 */
#include "assist/plugin_folders.h"

#include <cstdlib>
#include <cwctype>
#include <utility>

#include "common/native_path.h"
#include "common/path_text.h"
#include "common/profile_service.h"
#include "common/system_folders.h"

namespace LM::assist {
namespace {

constexpr wchar_t kPluginsName[] = L"plugins";
constexpr wchar_t kProductName[] = L"LumoImagebox";

bool BeginsNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::towupper(text[i]) != std::towupper(prefix[i])) return false;
  }
  return true;
}

// The profile's data folder wins. Only when it is empty is the product name added to the local
// app-data known folder, and an empty known folder gives an empty result.
std::wstring DataFolder() {
  std::wstring folder = ProfileService::GetInstance()->GetDataFolder();
  if (folder.empty()) {
    const std::wstring local = GetKnownFolder(KnownFolder::kLocalAppData);
    if (!local.empty()) folder = local + kProductName;
  }
  return folder;
}

std::wstring CacheFolder() {
  // XDG: a relative value is to be ignored.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') {
    return CombinePath(FromNativePath(cache), kProductName);
  }
  const std::wstring home = GetKnownFolder(KnownFolder::kHome);
  if (home.empty()) return {};
  return home + L".cache/" + kProductName;
}

}  // namespace

// This matches when the macro begins with text, so a shortened macro counts: "%plugin_t" matches
// "%PLUGIN_TEMP%" and gives 1. Empty text matches the first entry.
int GetPluginMacroIndex(const std::wstring& text) {
  for (const PluginPathMacro& entry : PluginPathMacros) {
    if (BeginsNoCase(entry.macro, text)) return entry.index;
  }
  return 0;
}

PluginFolders::PluginFolders() { Resolve(); }

PluginFolders::PluginFolders(std::wstring macro) : macro_(std::move(macro)) { Resolve(); }

std::wstring PluginFolders::FolderFor(int index) {
  const std::wstring base = index == 1 ? CacheFolder() : DataFolder();
  if (base.empty() || index < 0 || index > 2) return {};
  return CombinePath(base, kPluginsName);
}

void PluginFolders::Resolve() {
  folders_.clear();
  for (const PluginPathMacro& entry : PluginPathMacros) {
    const std::wstring folder = FolderFor(entry.index);
    if (folder.empty()) continue;
    folders_[entry.index] = folder;
    CreatePrivateFolders(folder);
  }
}

std::wstring PluginFolders::GetPath() const {
  if (macro_.empty()) return {};
  const auto found = folders_.find(GetPluginMacroIndex(macro_));
  return found == folders_.end() ? std::wstring() : found->second;
}

}  // namespace LM::assist
